#pragma once

class QWidget;

// For the start-up benchmark: once `window` has been painted for the first time, writes one
// byte to the descriptor named by QX40_SHOWN_FD and quits the event loop.
void reportWhenShown(QWidget &window);
