#pragma once

#include "readings/reading_extraction.h"

#include <span>
#include <string>

namespace reader {

// The inputs of readings::readInputs as each output format writes them, one row or object per
// input. Every row has the group, the input's number, its name, its value and, for digital and
// analog inputs, the count or measure.

// Aligned columns under a heading line for people, one line per input. Texts show as the
// window shows them, bytes that are not UTF-8 as U+FFFD, and safe for a terminal: line breaks,
// tabs, other control characters and backslashes written as escapes (terminalText).
std::string tableText(std::span<const readings::InputReading> inputs);

// RFC 4180: a header row, then one record per input, CR LF after each; a field that holds a
// comma, a double quote or a line break is quoted. Values are the bytes of the reply.
std::string csvText(std::span<const readings::InputReading> inputs);

// One object with an array per group of objects {"n", "name", "value", "count"} or "measure";
// bytes that are not UTF-8 become U+FFFD as in the window.
std::string jsonText(std::span<const readings::InputReading> inputs);

} // namespace reader
