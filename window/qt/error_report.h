#pragma once

namespace monitor {

// The default error report for an unexpected failure: a message box with the error's text.
// Called from a catch block, it reports the exception being handled; the program goes on.
void reportCurrentException();

} // namespace monitor
