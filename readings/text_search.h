#pragma once

#include <cstddef>
#include <string_view>

namespace readings {

// Position (1-based) of the first occurrence of `pattern` in `text` starting at or after
// position `from`; 0 when there is none, when `from` is 0 or past the end of `text`, or when
// `pattern` is empty. Bytes are compared exactly.
std::size_t find(std::string_view pattern, std::string_view text, std::size_t from);

} // namespace readings
