#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace read_test {

// group, number, name, value, count or measure ("" for temperature inputs)
using Row = std::array<std::string, 5>;

// qx40-read's output in `format`, read back by read_output_rows.py with Python's parsers.
// Throws std::runtime_error when the script rejects it.
std::vector<Row> parsedRows(const std::string &format, const std::string &output,
                            const std::filesystem::path &scratchDir);

} // namespace read_test
