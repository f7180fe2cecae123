#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace readings {

// The eight reading columns, each as the lines its text box shows: the heading, an empty line,
// then the lines of input 1, 2, ... in order.
struct ReadingColumns {
  std::vector<std::string> diName, diValue, diCount, aiName, aiValue, aiMeasure, tiName, tiValue;
};

// Reads every input's name and value (and count or measure) out of a reply text whose lines
// all end in CR LF. An input, child or value that the text lacks shows as an empty line, so
// every input keeps its own row.
ReadingColumns extractReadings(std::string_view replyText);

} // namespace readings
