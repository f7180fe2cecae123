/*
 * Turns readings into CSV text: one record of headings, then one record for each input in the
 * order given, every record ended by CR LF.
 */
#include "read/reading_formats.h"
#include "read/reading_rows.h"

#include <string_view>

namespace reader {
namespace {

void appendField(std::string &text, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    text += field;
    return;
  }
  // Quotes inside a quoted field are doubled, so 5" pipe becomes "5"" pipe". Fields without a
  // comma, quote or line break have already gone out bare.
  text += '"';
  for (const char byte : field) {
    text += byte;
    if (byte == '"') {
      text += '"';
    }
  }
  text += '"';
}

template <typename Cells> void appendRecord(std::string &text, const Cells &cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    appendField(text, cells[i]);
  }
  text += "\r\n";
}

} // namespace

std::string csvText(std::span<const readings::InputReading> inputs) {
  std::string text;
  appendRecord(text, rowHeadings);
  for (const readings::InputReading &input : inputs) {
    appendRecord(text, rowCells(input));
  }
  return text;
}

} // namespace reader
