#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace readings {

// Adds `text` to the end of a column, one line per piece between line breaks (CR LF, CR or
// LF). A break at the very end of `text` adds no empty line, so "x" CR LF adds the line "x".
void appendText(std::vector<std::string> &column, std::string_view text);

} // namespace readings
