/*
 * Turns reply lines, whether read from a source or cut from a finished body, into strings of their
 * own that outlive the lines.
 */
#include "body_text.h"

#include "device/reply_reader.h"

namespace testsupport {

std::optional<std::string> readReplyText(device::ByteSource &source) {
  const auto lines = device::readReplyLines(source);
  if (!lines) {
    return std::nullopt;
  }
  return std::string(device::replyText(*lines));
}

std::optional<std::string> replyTextOf(const std::optional<std::string> &body) {
  // An absent body stays distinct from an empty one, which goes through bodyLines.
  if (!body) {
    return std::nullopt;
  }
  return std::string(device::replyText(device::bodyLines(*body)));
}

} // namespace testsupport
