#pragma once

#include "readings/reading_extraction.h"

#include <span>
#include <string>
#include <string_view>

namespace readings {

using Column = std::vector<std::string> ReadingColumns::*;

// A tag that follows the input's name and the column its value goes to.
struct ChildField {
  std::string_view tag;
  std::string_view heading;
  Column column;
  std::string_view key; // the value's name in output for scripts
};

struct InputGroup {
  std::string_view elementName;
  std::string_view key; // the group's name in output for scripts
  int inputCount;
  Column nameColumn;
  std::span<const ChildField> children; // in the order they follow the name
};

inline constexpr std::string_view nameHeading = "Name";

// Digital, analog and temperature, in the order they are filled.
std::span<const InputGroup> inputGroups();

// The opening tag of input `number`'s element with the start of the line after it, e.g.
// "<DigitalInput3>" CR LF "  <Name>".
std::string elementPattern(std::string_view elementName, int number);

} // namespace readings
