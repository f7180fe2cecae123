#include "reading_formats.h"
#include "reading_rows.h"
#include "readings/column_lines.h"
#include "utf8_repair.h"

#include <algorithm>
#include <vector>

namespace reader {
namespace {

constexpr std::string_view kGap = "  ";
constexpr std::size_t kNumberCell = 1; // right-aligned, like the window's row numbers

// One cell as the lines it shows: split as a window column splits its text, never no line.
using CellLines = std::vector<std::string>;
using TableRow = std::array<CellLines, rowHeadings.size()>;

// Characters, not bytes: the text is valid UTF-8, so every byte but a continuation byte starts
// one.
std::size_t shownWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

CellLines cellLines(std::string_view bytes) {
  CellLines lines;
  readings::appendText(lines, repairedUtf8(bytes));
  if (lines.empty()) {
    lines.emplace_back();
  }
  return lines;
}

std::size_t rowHeight(const TableRow &row) {
  std::size_t height = 0;
  for (const CellLines &cell : row) {
    height = std::max(height, cell.size());
  }
  return height;
}

void appendPadding(std::string &text, std::size_t count) {
  text.append(count, ' ');
}

// Line `line` of a row: cells padded to their column, nothing after the last non-empty one.
void appendLine(std::string &text, const TableRow &row, std::size_t line,
                const std::array<std::size_t, rowHeadings.size()> &widths) {
  std::size_t last = 0;
  for (std::size_t cell = 0; cell < row.size(); ++cell) {
    if (line < row[cell].size() && !row[cell][line].empty()) {
      last = cell;
    }
  }
  for (std::size_t cell = 0; cell <= last; ++cell) {
    const std::string_view shown =
        line < row[cell].size() ? std::string_view(row[cell][line]) : std::string_view();
    const std::size_t padding = widths[cell] - shownWidth(shown);
    if (cell > 0) {
      text += kGap;
    }
    if (cell == kNumberCell) {
      appendPadding(text, padding);
      text += shown;
    } else {
      text += shown;
      if (cell < last) {
        appendPadding(text, padding);
      }
    }
  }
  text += '\n';
}

} // namespace

std::string tableText(std::span<const readings::InputReading> inputs) {
  std::vector<TableRow> rows;
  TableRow &heading = rows.emplace_back();
  for (std::size_t cell = 0; cell < rowHeadings.size(); ++cell) {
    heading[cell] = {std::string(rowHeadings[cell])};
  }
  for (const readings::InputReading &input : inputs) {
    const RowCells cells = rowCells(input);
    TableRow &row = rows.emplace_back();
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      row[cell] = cellLines(cells[cell]);
    }
  }

  std::array<std::size_t, rowHeadings.size()> widths{};
  for (const TableRow &row : rows) {
    for (std::size_t cell = 0; cell < row.size(); ++cell) {
      for (const std::string &line : row[cell]) {
        widths[cell] = std::max(widths[cell], shownWidth(line));
      }
    }
  }

  std::string text;
  for (const TableRow &row : rows) {
    for (std::size_t line = 0; line < rowHeight(row); ++line) {
      appendLine(text, row, line, widths);
    }
  }
  return text;
}

} // namespace reader
