#include "body_text.h"
#include "http_replies.h"
#include "memory_source.h"
#include "reply_cases.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace {

using device::ReadStatus;
using testsupport::MemorySource;
using testsupport::ReplyCase;

constexpr auto kClose = ReadStatus::closed;
constexpr auto kStall = ReadStatus::timeout;

const std::string kHead = "HTTP/1.0 200 OK\r\n";

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

class ReplyReader : public testing::TestWithParam<std::tuple<ReplyCase, std::size_t>> {};

// Every case runs with all bytes in one piece and with one byte per read, so that no split point
// changes the outcome.
TEST_P(ReplyReader, JudgesReply) {
  const auto &[reply, pieceSize] = GetParam();
  MemorySource source(reply.bytes, reply.end, pieceSize);
  EXPECT_EQ(testsupport::readReplyText(source), testsupport::replyTextOf(reply.body));
  if (reply.end == kStall && reply.body) {
    EXPECT_EQ(source.readsAfterEnd(), 0) << "a complete reply waited for more data";
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyReader,
                         testing::Combine(testing::ValuesIn(testsupport::replyCases()),
                                          testing::Values(kWhole, 1)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kWhole ? "_whole" : "_bytewise");
                         });

// A large body arrives in many reads of the reader's own size; nothing is lost between them.
TEST(ReplyReaderLargeBody, KeepsEveryByteAcrossPieces) {
  std::string body(300 * 1000 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<char>(i * 31 % 251);
  }
  const struct {
    std::string bytes;
    ReadStatus end;
  } replies[] = {
      {kHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, kStall},
      {kHead + "\r\n" + body, kClose},
      {testsupport::chunkedReply(body, {100000}), kStall},
  };
  for (const auto &reply : replies) {
    MemorySource source(reply.bytes, reply.end, 70000);
    EXPECT_EQ(testsupport::readReplyText(source), testsupport::replyTextOf(body));
  }
}

} // namespace
