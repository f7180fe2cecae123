#pragma once

#include <string>
#include <string_view>

namespace text {

// The bytes as the window shows them: every valid UTF-8 sequence kept, and every byte that
// does not start one replaced by U+FFFD, one replacement per byte, as Qt's UTF-8 decoding does.
// A byte-order mark is an ordinary character here.
std::string repairedUtf8(std::string_view bytes);

} // namespace text
