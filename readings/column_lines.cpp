#include "readings/column_lines.h"

#include "device/reply_lines.h"

namespace readings {

// A column splits its text by the same rule as a reply body splits into lines.
void appendText(std::vector<std::string> &column, std::string_view text) {
  for (const std::string_view line : device::bodyLines(text)) {
    column.emplace_back(line);
  }
}

} // namespace readings
