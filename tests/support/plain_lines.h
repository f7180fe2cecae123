#pragma once

// The reply lines by the plainest reading of the rule, to hold the real split against: one line
// per break, byte by byte. Header only, so the fuzz targets use it too.

#include "device/reply_lines.h"

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// CR LF is one break, every other CR or LF is one; a last line without a break counts, a break
// at the very end adds no empty line.
inline std::vector<std::string> plainLines(std::string_view body) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char byte = body[at];
    if (byte != '\r' && byte != '\n') {
      line += byte;
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (byte == '\r' && at + 1 < body.size() && body[at + 1] == '\n') {
      ++at;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// The same lines as reply lines, to compare with what the exchange brought.
inline device::ReplyLines plainReplyLines(std::string_view body) {
  device::ReplyLines lines;
  for (const std::string &line : plainLines(body)) {
    lines.push_back(line);
  }
  return lines;
}

// Every line followed by CR LF.
inline std::string plainText(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

} // namespace testsupport
