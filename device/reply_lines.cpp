#include "device/reply_lines.h"

namespace device {

ReplyLines bodyLines(std::string_view body) {
  ReplyLines lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') {
      lines.emplace_back(body.substr(start, i - start));
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  if (start < body.size()) {
    lines.emplace_back(body.substr(start));
  }
  return lines;
}

std::string replyText(const ReplyLines &lines) {
  std::size_t size = 0;
  for (const auto &line : lines) {
    size += line.size() + 2;
  }
  std::string text;
  text.reserve(size);
  for (const auto &line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

} // namespace device
