/*
 * Both functions join lines into one text through device::replyText, one from a source's reply and
 * one from a raw body, and pass nullopt on.
 */
#include "body_text.h"

namespace testsupport {

std::optional<std::string> readReplyText(MemorySource &source) {
  const auto lines = source.readReply();
  if (!lines) {
    return std::nullopt;
  }
  return std::string(device::replyText(*lines));
}

std::optional<std::string> replyTextOf(const std::optional<std::string> &body) {
  if (!body) {
    return std::nullopt;
  }
  return std::string(device::replyText(device::bodyLines(*body)));
}

} // namespace testsupport
