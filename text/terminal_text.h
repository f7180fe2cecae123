#pragma once

#include <string>
#include <string_view>

namespace text {

// Valid UTF-8 text written so that a terminal shows it and acts on none of it: a backslash as
// \\, CR, LF and tab as \r, \n and \t, every other control character (U+0000 to U+001F, U+007F
// and U+0080 to U+009F) as \xHH, two lowercase hex digits of its code point, and the bidi
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069), which would reorder
// what follows them on the line, as \uHHHH, four. Each backslash that results starts one of
// these, so the original text can be read back.
std::string terminalText(std::string_view utf8);

} // namespace text
