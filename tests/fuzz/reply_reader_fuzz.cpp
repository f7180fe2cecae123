// The reply reader on any bytes, split anywhere, ending in any way, read into its own room and
// fed from the caller's.
//
// Input: byte 0 picks how the data ends (close, reset, stall), byte 1 how many piece sizes follow
// (0 to 7), then those piece sizes, then the reply.

#include "device/reply_reader.h"
#include "fuzz_check.h"
#include "memory_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using device::ReadStatus;
using Body = std::optional<device::ReplyLines>;

constexpr ReadStatus kEnds[] = {ReadStatus::closed, ReadStatus::reset, ReadStatus::timeout};
constexpr std::string_view kWhole;
constexpr std::string_view kByteByByte("\0", 1);

struct Script {
  ReadStatus end = ReadStatus::closed;
  std::string_view pieceSizes;
  std::string_view reply;
};

std::size_t byteValue(char c) {
  return static_cast<unsigned char>(c);
}

Script parse(std::string_view input) {
  Script script;
  if (input.empty()) {
    return script;
  }
  script.end = kEnds[byteValue(input.front()) % std::size(kEnds)];
  input.remove_prefix(1);
  if (input.empty()) {
    return script;
  }
  const std::size_t count = std::min(byteValue(input.front()) % 8, input.size() - 1);
  script.pieceSizes = input.substr(1, count);
  script.reply = input.substr(1 + count);
  return script;
}

Body readSplit(std::string_view reply, std::string_view pieceSizes, ReadStatus end) {
  testsupport::MemorySource source(std::string(reply), end, pieceSizes);
  Body body = source.readReply();
  fuzz::require(!source.askedForNothing(), "every read offers room for at least one byte");
  fuzz::require(source.readsAfterEnd() <= 1, "the end of the data is waited for only once");
  fuzz::require(end != ReadStatus::timeout || !body || source.readsAfterEnd() == 0,
                "a complete reply never waits for more data");
  // Memory follows what arrived: the text holds received bytes, each break as CR LF, plus at
  // most the CR LF that ends the first line of a reply without status line and the last line.
  fuzz::require(!body || device::replyText(*body).size() <= 2 * reply.size() + 4,
                "the text grows only with the bytes");
  return body;
}

// The caller's own bytes in the same pieces, fed to the reader as they would arrive.
Body feedSplit(std::string_view reply, std::string_view pieceSizes, ReadStatus end) {
  using Progress = device::ReplyReader::Progress;
  device::ReplyReader reader;
  Progress progress = Progress::incomplete;
  for (std::size_t piece = 0; progress == Progress::incomplete && !reply.empty(); ++piece) {
    const std::size_t size =
        pieceSizes.empty() ? reply.size() : byteValue(pieceSizes[piece % pieceSizes.size()]) + 1;
    progress = reader.feed(reply.substr(0, size));
    reply.remove_prefix(std::min(size, reply.size()));
  }
  if (progress == Progress::incomplete) {
    progress = reader.ended(end);
  }
  fuzz::require(progress != Progress::incomplete, "the end of the data decides the reply");
  return progress == Progress::complete ? Body(reader.takeLines()) : Body();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const Script script = parse(std::string_view(reinterpret_cast<const char *>(data), size));
  const Body split = readSplit(script.reply, script.pieceSizes, script.end);
  fuzz::require(readSplit(script.reply, kWhole, script.end) == split,
                "split bytes give the same result as one piece");
  fuzz::require(readSplit(script.reply, kByteByByte, script.end) == split,
                "split bytes give the same result as byte by byte");
  fuzz::require(feedSplit(script.reply, script.pieceSizes, script.end) == split,
                "the caller's bytes fed in pieces give the same result as reads into its room");

  // Whether the data ends by close or by reset never matters; a stall matters only to a reply
  // that was not complete before it.
  const Body closed = readSplit(script.reply, kWhole, ReadStatus::closed);
  fuzz::require(readSplit(script.reply, kWhole, ReadStatus::reset) == closed,
                "a reset ends the data as a close does");
  const Body stalled = readSplit(script.reply, kWhole, ReadStatus::timeout);
  fuzz::require(!stalled || stalled == closed, "a reply complete before a stall stays complete");
  return 0;
}
