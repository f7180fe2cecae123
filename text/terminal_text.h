#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Valid UTF-8 text written so that a terminal shows it and acts on none of it: a backslash as
// \\, CR, LF and tab as \r, \n and \t, and every other control character (U+0000 to U+001F,
// U+007F and U+0080 to U+009F) as \xHH, two lowercase hex digits of its code point. Each
// backslash that results starts one of these, so the original text can be read back.
std::string terminalText(std::string_view utf8);

// The columns a terminal gives valid UTF-8 text without control characters: none for a
// combining mark or a zero-width character, two for a wide East Asian one, one for the rest.
std::size_t displayWidth(std::string_view utf8);

} // namespace text
