#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace readings {

struct InputGroup;

// Most tags that follow a name in any group (count or measure after the value).
inline constexpr std::size_t kMaxChildren = 2;

// What the reply text gives for one input, cut exactly as it stands there: views into the text,
// line breaks and all. A name or value that the text lacks is empty.
struct InputReading {
  const InputGroup *group;
  int number; // from 1 within its group
  std::string_view name;
  // One per child of the group, in the group's order; the slots beyond them stay empty.
  std::array<std::string_view, kMaxChildren> values;
};

// Every input of every group, in order: digital 1 to 16, analog 1 to 8, temperature 1 to 8.
// The views point into `replyText`, whose lines all end in CR LF.
std::vector<InputReading> readInputs(std::string_view replyText);

// The eight reading columns, each as the lines its text box shows: the heading, an empty line,
// then the lines of input 1, 2, ... in order.
struct ReadingColumns {
  std::vector<std::string> diName, diValue, diCount, aiName, aiValue, aiMeasure, tiName, tiValue;
};

// The columns for the inputs that readInputs finds. An input, child or value that the text lacks
// shows as an empty line, so every input keeps its own row.
ReadingColumns extractReadings(std::string_view replyText);

} // namespace readings
