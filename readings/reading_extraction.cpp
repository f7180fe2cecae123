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

// Cuts input `number`'s name and values from the text. Whatever is missing stays empty, so the
// input still has its row.
InputReading readInput(const InputGroup &group, int number, std::string_view text) {
  InputReading input{&group, number, {}, {}};
  const std::string pattern = elementPattern(group.elementName, number);
  const std::size_t elementAt = find(pattern, text, 1);
  const std::optional<Value> name =
      elementAt == 0 ? std::nullopt : valueFrom(text, elementAt + pattern.size());
  if (name) {
    input.name = name->text;
  }

  // Position 0 finds nothing, so every later child of an input cut short comes out empty.
  std::size_t cursor = name ? name->end : 0;
  for (std::size_t child = 0; child < group.children.size(); ++child) {
    const std::string_view tag = group.children[child].tag;
    const std::size_t tagAt = find(tag, text, cursor);
    if (tagAt == 0) {
      // The next child is searched from the same place.
      continue;
    }
    const std::optional<Value> value = valueFrom(text, tagAt + tag.size());
    if (value) {
      input.values[child] = value->text;
    }
    cursor = value ? value->end : 0;
  }
  return input;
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

std::size_t inputCount() {
  std::size_t count = 0;
  for (const InputGroup &group : inputGroups()) {
    count += static_cast<std::size_t>(group.inputCount);
  }
  return count;
}

} // namespace

std::vector<InputReading> readInputs(std::string_view replyText) {
  std::vector<InputReading> inputs;
  inputs.reserve(inputCount());
  for (const InputGroup &group : inputGroups()) {
    for (int number = 1; number <= group.inputCount; ++number) {
      inputs.push_back(readInput(group, number, replyText));
    }
  }
  return inputs;
}

ReadingColumns extractReadings(std::string_view replyText) {
  ReadingColumns columns;
  for (const InputGroup &group : inputGroups()) {
    startColumn(columns.*group.nameColumn, nameHeading);
    for (const ChildField &child : group.children) {
      startColumn(columns.*child.column, child.heading);
    }
  }
  // Inputs come group by group, so each column gets its rows in input order.
  for (const InputReading &input : readInputs(replyText)) {
    appendRow(columns.*input.group->nameColumn, input.name);
    for (std::size_t child = 0; child < input.group->children.size(); ++child) {
      appendRow(columns.*input.group->children[child].column, input.values[child]);
    }
  }
  return columns;
}

} // namespace readings
