#include "read/reading_rows.h"

#include "readings/input_groups.h"

namespace reader {

RowCells rowCells(const readings::InputReading &input) {
  const auto &children = input.group->children;
  RowCells cells{std::string(input.group->key), std::to_string(input.number),
                 std::string(input.name), std::string(input.values[0]), std::string()};
  // Every group's first child is its value; a second one is the count or the measure.
  if (children.size() > 1) {
    cells[4] = std::string(input.values[1]);
  }
  return cells;
}

} // namespace reader
