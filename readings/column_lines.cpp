#include "readings/column_lines.h"

namespace readings {

// The rule of the reply lines, on the few bytes of one value.
void appendText(std::vector<std::string> &column, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' || text[at] == '\n') {
      column.emplace_back(text.substr(start, at - start));
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;
      }
      start = at + 1;
    }
  }
  if (start < text.size()) {
    column.emplace_back(text.substr(start));
  }
}

} // namespace readings
