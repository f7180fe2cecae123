#pragma once

#include "readings/reading_extraction.h"

#include <array>
#include <string>
#include <string_view>

namespace reader {

// The cells of one row of the table and of the CSV output, in the order of rowHeadings.
inline constexpr std::array<std::string_view, 5> rowHeadings{"group", "n", "name", "value",
                                                             "count/measure"};
using RowCells = std::array<std::string, rowHeadings.size()>;

RowCells rowCells(const readings::InputReading &input);

} // namespace reader
