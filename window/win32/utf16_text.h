#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace monitor {

// Bytes read as UTF-8 into the UTF-16 that Win32 controls take, repaired as the Linux window
// shows them: each byte that is not part of valid UTF-8 becomes U+FFFD; nothing is dropped.
std::wstring utf16FromUtf8(std::string_view bytes);
// A control's UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::wstring_view text);

// The text of a multi-line edit showing these lines, one a row.
std::wstring columnText(const std::vector<std::string> &lines);

} // namespace monitor
