#include "body_text.h"

#include "device/reply_reader.h"

namespace testsupport {

std::optional<std::string> readBodyText(device::ByteSource &source) {
  const auto body = device::readReplyBody(source);
  if (!body) {
    return std::nullopt;
  }
  return std::string(device::view(*body));
}

} // namespace testsupport
