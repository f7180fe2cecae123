/*
 * Turns a LineEnd into its characters and ends lines with them; CRLF is also the result for a
 * value outside the enumeration.
 */
#include "sim/reply_style.h"

namespace sim {

std::string_view lineEndText(LineEnd lineEnd) {
  switch (lineEnd) {
  case LineEnd::lf:
    return "\n";
  case LineEnd::cr:
    return "\r";
  case LineEnd::crlf:
    break;
  }
  return "\r\n";
}

std::string joinLines(const std::vector<std::string> &lines, LineEnd lineEnd) {
  const auto end = lineEndText(lineEnd);
  std::string text;
  for (const auto &line : lines) {
    text += line;
    text += end;
  }
  return text;
}

} // namespace sim
