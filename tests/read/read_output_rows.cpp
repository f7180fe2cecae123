/*
 * Has a Python script parse the program's output and turns the script's tab-separated lines into
 * rows of five texts. The output reaches the script as a file in the scratch directory, and a
 * non-zero exit becomes an exception with the script's error text.
 */
#include "read_output_rows.h"

#include "current_environment.h"
#include "run_to_end.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace read_test {
namespace {

std::string fromHex(const std::string &hex) {
  std::string bytes;
  // Two digits make one byte: "4142" gives "AB".
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    unsigned byte = 0;
    std::from_chars(hex.data() + at, hex.data() + at + 2, byte, 16);
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

Row rowOf(const std::string &line) {
  Row row;
  std::istringstream fields(line);
  for (std::size_t i = 0; i < row.size(); ++i) {
    std::getline(fields, row[i], '\t');
    // Group and number come plain; the other fields come as hex, so a tab or line break inside a
    // name cannot split a row.
    if (i >= 2) {
      row[i] = fromHex(row[i]);
    }
  }
  return row;
}

} // namespace

std::vector<Row> parsedRows(const std::string &format, const std::string &output,
                            const std::filesystem::path &scratchDir) {
  const auto outputFile = scratchDir / ("output." + format);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(outputFile, std::ios::binary) << output;
  const auto run =
      testsupport::runToEnd(QX40_PYTHON, {QX40_ROWS_SCRIPT, format, outputFile.string()},
                            testsupport::currentEnvironment(), "", scratchDir);
  if (run.exitStatus != 0) {
    throw std::runtime_error("Python rejects the " + format + " output: " + run.standardError);
  }
  std::vector<Row> rows;
  std::istringstream lines(run.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(rowOf(line));
  }
  return rows;
}

} // namespace read_test
