#pragma once

#include <string>
#include <string_view>

namespace mqtt {

// A text of the module (an input's name, a measure) as the hub shows it: the five XML entities
// and numeric character references decoded, repaired to UTF-8, and each line break (CR LF, CR
// or LF) folded to one space. A reference that names no character stays as it stands.
std::string hubText(std::string_view moduleBytes);

} // namespace mqtt
