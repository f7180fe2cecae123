#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class LineEnd { crlf, lf, cr };
enum class BodyMode { length, chunked, close };

// How a reply goes on the wire: real modules and the networks between differ in each of these.
struct ReplyStyle {
  LineEnd lineEnd = LineEnd::crlf;
  BodyMode body = BodyMode::length;
  bool statusLine = true;
  bool keepOpen = false;
};

std::string_view lineEndText(LineEnd lineEnd);

// Every line followed by the line end, the last one included.
std::string joinLines(const std::vector<std::string> &lines, LineEnd lineEnd);

} // namespace sim
