#include "readings/reading_extraction.h"

#include "readings/column_lines.h"
#include "readings/input_groups.h"
#include "readings/text_search.h"

#include <optional>

namespace readings {
namespace {

constexpr std::string_view lineBreak = "\r\n";
constexpr std::string_view valueTerminator = "</";

struct Value {
  std::string_view text;
  std::size_t end; // position of the "</" that closes it
};

// A value starts at `start` and runs up to the next "</"; without one there is no value.
std::optional<Value> valueFrom(std::string_view text, std::size_t start) {
  const std::size_t end = find(valueTerminator, text, start);
  if (end == 0) {
    return std::nullopt;
  }
  return Value{text.substr(start - 1, end - start), end};
}

void appendRow(std::vector<std::string> &column, std::string_view value) {
  std::string row(value);
  row += lineBreak;
  appendText(column, row);
}

void startColumn(std::vector<std::string> &column, std::string_view heading) {
  std::string text(heading);
  text += lineBreak;
  text += lineBreak;
  appendText(column, text);
}

// Appends one row per column for input `number`. Whatever is missing becomes an empty row so
// that the rows stay level with the input numbers.
void scanInput(ReadingColumns &columns, const InputGroup &group, int number,
               std::string_view text) {
  const std::string pattern = elementPattern(group.elementName, number);
  const std::size_t elementAt = find(pattern, text, 1);
  const std::optional<Value> name =
      elementAt == 0 ? std::nullopt : valueFrom(text, elementAt + pattern.size());
  appendRow(columns.*group.nameColumn, name ? name->text : std::string_view{});

  // Position 0 finds nothing, so every later child of an input cut short comes out empty.
  std::size_t cursor = name ? name->end : 0;
  for (const ChildField &child : group.children) {
    const std::size_t tagAt = find(child.tag, text, cursor);
    if (tagAt == 0) {
      // The next child is searched from the same place.
      appendRow(columns.*child.column, {});
      continue;
    }
    const std::optional<Value> value = valueFrom(text, tagAt + child.tag.size());
    appendRow(columns.*child.column, value ? value->text : std::string_view{});
    cursor = value ? value->end : 0;
  }
}

} // namespace

ReadingColumns extractReadings(std::string_view replyText) {
  ReadingColumns columns;
  for (const InputGroup &group : inputGroups()) {
    startColumn(columns.*group.nameColumn, nameHeading);
    for (const ChildField &child : group.children) {
      startColumn(columns.*child.column, child.heading);
    }
    for (int number = 1; number <= group.inputCount; ++number) {
      scanInput(columns, group, number, replyText);
    }
  }
  return columns;
}

} // namespace readings
