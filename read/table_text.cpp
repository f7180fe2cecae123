#include "read/reading_formats.h"
#include "read/reading_rows.h"
#include "text/display_width.h"
#include "text/terminal_text.h"
#include "text/utf8_repair.h"

#include <algorithm>
#include <vector>

namespace reader {
namespace {

constexpr std::string_view kGap = "  ";
constexpr std::size_t kNumberCell = 1; // right-aligned, like the window's row numbers
// A wider cell sets no column's width: it pushes the rest of its own row to the right, so that
// one long text neither shifts every row nor makes the table grow with it once per row.
constexpr std::size_t kWidestColumn = 40;

struct Cell {
  std::string shown;
  std::size_t width;
};
using TableRow = std::array<Cell, rowHeadings.size()>;
using ColumnWidths = std::array<std::size_t, rowHeadings.size()>;

// As the window shows the text, with everything a terminal would act on written out.
Cell shownCell(std::string_view bytes) {
  std::string shown = text::terminalText(text::repairedUtf8(bytes));
  const std::size_t width = text::displayWidth(shown);
  return {std::move(shown), width};
}

// Cells padded to their column, nothing after the last non-empty one.
void appendRow(std::string &text, const TableRow &row, const ColumnWidths &widths) {
  std::size_t last = 0;
  for (std::size_t cell = 0; cell < row.size(); ++cell) {
    if (!row[cell].shown.empty()) {
      last = cell;
    }
  }
  for (std::size_t cell = 0; cell <= last; ++cell) {
    const Cell &shown = row[cell];
    const std::size_t padding = widths[cell] - std::min(widths[cell], shown.width);
    if (cell > 0) {
      text += kGap;
    }
    if (cell == kNumberCell) {
      text.append(padding, ' ');
      text += shown.shown;
    } else {
      text += shown.shown;
      if (cell < last) {
        text.append(padding, ' ');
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
    heading[cell] = shownCell(rowHeadings[cell]);
  }
  for (const readings::InputReading &input : inputs) {
    const RowCells cells = rowCells(input);
    TableRow &row = rows.emplace_back();
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      row[cell] = shownCell(cells[cell]);
    }
  }

  ColumnWidths widths{};
  for (const TableRow &row : rows) {
    for (std::size_t cell = 0; cell < row.size(); ++cell) {
      if (row[cell].width <= kWidestColumn) {
        widths[cell] = std::max(widths[cell], row[cell].width);
      }
    }
  }

  std::string text;
  for (const TableRow &row : rows) {
    appendRow(text, row, widths);
  }
  return text;
}

} // namespace reader
