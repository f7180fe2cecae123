#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

// Bytes read as UTF-8; a sequence that is not valid UTF-8 shows as the replacement character.
QString utf8Text(std::string_view bytes);

// The text a column shows for these lines, one paragraph each. The bytes are read as UTF-8; a
// sequence that is not valid UTF-8 shows as the replacement character U+FFFD.
QString columnText(const std::vector<std::string> &lines);

} // namespace monitor
