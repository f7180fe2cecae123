#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// The columns a terminal gives valid UTF-8 text without control characters, as utf8proc counts
// each code point: none for a combining mark or a zero-width character, two for a wide one
// (East Asian wide and fullwidth, emoji shown as pictures), one for the rest.
std::size_t displayWidth(std::string_view utf8);

} // namespace text
