// The reply lines of any body against the plain split, with the body whole and as the reader
// receives it, split anywhere.
//
// Input: byte 0 picks the framing (even: until close, odd: by length) and, shifted, how many
// piece sizes follow (0 to 7), then those piece sizes, then the body.

#include "device/reply_lines.h"
#include "fuzz_check.h"
#include "memory_source.h"
#include "plain_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void requirePlain(const device::ReplyLines &lines, const std::vector<std::string> &plain,
                  const std::string &plainText) {
  fuzz::require(lines.size() == plain.size(), "one line per break");
  fuzz::require(std::equal(lines.begin(), lines.end(), plain.begin(), plain.end()),
                "the lines are the plain split's");
  fuzz::require(device::replyText(lines) == plainText, "the text is the plain lines joined");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  if (input.empty()) {
    return 0;
  }
  const bool byLength = (input.front() & 1) != 0;
  const std::size_t count =
      std::min<std::size_t>(static_cast<unsigned char>(input.front()) / 2 % 8, input.size() - 1);
  const std::string_view pieceSizes = input.substr(1, count);
  const std::string_view body = input.substr(1 + count);

  const std::vector<std::string> plain = testsupport::plainLines(body);
  const std::string plainText = testsupport::plainText(plain);
  const device::ReplyLines whole = device::bodyLines(body);
  requirePlain(whole, plain, plainText);

  std::string reply = "HTTP/1.0 200 OK\r\n";
  if (byLength) {
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  reply += "\r\n";
  reply += body;
  testsupport::MemorySource source(reply, device::ReadStatus::closed, pieceSizes);
  const auto received = source.readReply();
  fuzz::require(received.has_value(), "a complete reply gives its lines");
  const device::ReplyLines &arrived = *received;
  requirePlain(arrived, plain, plainText);
  fuzz::require(arrived == whole, "lines compare equal however the bytes arrived");

  device::ReplyLines byHand;
  for (const std::string &line : plain) {
    byHand.push_back(line);
  }
  fuzz::require(byHand == whole, "lines pushed one by one equal the split");
  return 0;
}
