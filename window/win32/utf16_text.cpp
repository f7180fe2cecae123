#include "window/win32/utf16_text.h"

#include "text/utf8_repair.h"

#include <windows.h>

namespace monitor {

std::wstring utf16FromUtf8(std::string_view bytes) {
  // Valid UTF-8 once repaired, so the conversion has nothing left to replace.
  const std::string repaired = text::repairedUtf8(bytes);
  if (repaired.empty())
    return {};
  const int length = static_cast<int>(repaired.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, repaired.data(), length, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, repaired.data(), length, text.data(), size);
  return text;
}

std::string utf8FromUtf16(std::wstring_view text) {
  if (text.empty())
    return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

std::wstring columnText(const std::vector<std::string> &lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += L"\r\n";
    text += utf16FromUtf8(lines[i]);
  }
  return text;
}

} // namespace monitor
