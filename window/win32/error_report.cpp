#include "window/win32/error_report.h"

#include "window/win32/utf16_text.h"

#include <exception>
#include <string>

namespace monitor {

void reportCurrentException(HWND owner) {
  std::wstring text;
  try {
    throw;
  } catch (const std::exception &failure) {
    text = utf16FromUtf8(failure.what());
  } catch (...) {
    text = L"An unexpected error occurred.";
  }
  wchar_t caption[64] = L"";
  GetWindowTextW(owner, caption, static_cast<int>(std::size(caption)));
  MessageBoxW(owner, text.c_str(), caption, MB_OK | MB_ICONERROR);
}

} // namespace monitor
