#pragma once

#include <QString>
#include <string>
#include <vector>

namespace monitor {

// The text a column shows for these lines, one paragraph each. The bytes are read as UTF-8; a
// sequence that is not valid UTF-8 shows as the replacement character U+FFFD.
QString columnText(const std::vector<std::string> &lines);

} // namespace monitor
