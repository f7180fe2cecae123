#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace monitor {

// Where a window's outer top-left corner goes so that its client area of `clientSize` stands in
// the middle of `desktop` (the rectangle spanning all monitors). The frame then extends right
// and down from there; each half rounds toward zero.
QPoint centredTopLeft(const QRect &desktop, const QSize &clientSize);

} // namespace monitor
