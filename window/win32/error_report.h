#pragma once

#include <windows.h>

namespace monitor {

// The default error report for an unexpected failure: a message box with the error's text,
// owned by `owner`. Called from a catch block, it reports the exception being handled; the
// program goes on.
void reportCurrentException(HWND owner);

} // namespace monitor
