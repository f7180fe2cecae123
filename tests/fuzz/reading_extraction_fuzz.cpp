// The reading extraction on any text: as it stands, and as the reply text it makes as a body.

#include "device/reply_lines.h"
#include "fuzz_check.h"
#include "readings/input_groups.h"
#include "readings/reading_extraction.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Every row is a piece of the text between a tag and the next "</", cut at line breaks.
void checkColumn(const std::vector<std::string> &column, std::string_view heading, int inputs,
                 std::string_view text) {
  fuzz::require(column.size() >= 2 + static_cast<std::size_t>(inputs),
                "every input has its row below the heading and the empty line");
  fuzz::require(column[0] == heading && column[1].empty(), "a column starts with its heading");
  for (std::size_t row = 2; row < column.size(); ++row) {
    const std::string &value = column[row];
    fuzz::require(!holdsLineBreak(value), "a row holds no line break");
    fuzz::require(value.find("</") == std::string::npos, "a value ends before the next \"</\"");
    fuzz::require(value.empty() || text.find(value) != std::string_view::npos,
                  "a row is cut from the text");
  }
}

// Every input is there, and each of its texts is a piece of the text itself, up to a "</".
void checkInputs(std::string_view text) {
  const auto inputs = readings::readInputs(text);
  fuzz::require(inputs.size() == 16 + 8 + 8, "every input has its reading");
  const auto withinText = [text](std::string_view piece) {
    return piece.empty() || (piece.data() >= text.data() &&
                             piece.data() + piece.size() <= text.data() + text.size() &&
                             piece.find("</") == std::string_view::npos);
  };
  for (const readings::InputReading &input : inputs) {
    fuzz::require(withinText(input.name), "a name is cut from the text");
    for (const std::string_view value : input.values) {
      fuzz::require(withinText(value), "a value is cut from the text");
    }
  }
}

void checkReadings(std::string_view text) {
  checkInputs(text);
  const readings::ReadingColumns columns = readings::extractReadings(text);
  for (const readings::InputGroup &group : readings::inputGroups()) {
    checkColumn(columns.*group.nameColumn, readings::nameHeading, group.inputCount, text);
    for (const readings::ChildField &child : group.children) {
      checkColumn(columns.*child.column, child.heading, group.inputCount, text);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  checkReadings(text);

  const device::ReplyLines lines = device::bodyLines(text);
  for (const std::string_view line : lines) {
    fuzz::require(!holdsLineBreak(line), "a reply line holds no line break");
  }
  const std::string_view replyText = device::replyText(lines);
  fuzz::require(device::bodyLines(replyText) == lines, "the reply text gives back its lines");
  checkReadings(replyText);
  return 0;
}
