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

// Larger than any reply, so the piece size itself never splits one. It also selects the "_whole"
// suffix in the test names.
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

class ReplyReader : public testing::TestWithParam<std::tuple<ReplyCase, std::size_t>> {};

// Every case runs with all bytes in one piece and with one byte per read, so that no split point
// changes the outcome.
TEST_P(ReplyReader, JudgesReply) {
  const auto &[reply, pieceSize] = GetParam();
  MemorySource source(reply.bytes, reply.end, pieceSize);
  EXPECT_EQ(testsupport::readReplyText(source), testsupport::replyTextOf(reply.body));
  // On a connection kept open, one read too many would hold the caller until the timeout, even
  // though the outcome could still look right. Rows that close or reset are left out because an
  // until-close body needs that further read to learn of its end, and failing stalls are left out
  // because they have to run into the timeout.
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

// Up to a limit a reply is judged as without one; one byte past it, wherever that byte is, the
// reader gives up there and then, without reading on to the end. Whole and byte by byte.
TEST(ReplyReaderLimits, GiveUpOneBytePastALimit) {
  const std::string body(1000, 'b');
  const std::string longLine(100 * 1000, 'x');
  const struct {
    const char *name;
    std::string bytes;
    ReadStatus end;
    device::ReplyLimits limits;
    std::optional<std::string> body;
  } cases[] = {
      // "HTTP/1.0 200 OK" and "Content-Length: 2": 32 bytes of lines.
      {"HeadAtItsLimit", kHead + "Content-Length: 2\r\n\r\nok", kStall, {.head = 32}, "ok"},
      {"HeadPastItsLimit", kHead + "Content-Length: 2\r\n\r\nok", kStall, {.head = 31}, {}},
      {"EndlessStatusLine", "HTTP/1.0 200 " + longLine, kStall, {.head = 1024}, {}},
      {"EndlessHeaderLine", kHead + "X-Long: " + longLine, kStall, {.head = 1024}, {}},
      {"EndlessChunkSizeLine",
       kHead + "Transfer-Encoding: chunked\r\n\r\n" + longLine,
       kStall,
       {.head = 1024},
       {}},
      {"LengthBodyAtItsLimit",
       kHead + "Content-Length: 1000\r\n\r\n" + body,
       kStall,
       {.body = 1000},
       body},
      {"LengthBodyPastItsLimit",
       kHead + "Content-Length: 1001\r\n\r\n" + body + "b",
       kStall,
       {.body = 1000},
       {}},
      {"ChunkedBodyAtItsLimit",
       testsupport::chunkedReply(body, {500}),
       kStall,
       {.body = 1000},
       body},
      {"ChunkedBodyPastItsLimit",
       testsupport::chunkedReply(body + "b", {500}),
       kStall,
       {.body = 1000},
       {}},
      {"UntilCloseAtItsLimit", kHead + "\r\n" + body, kClose, {.body = 1000}, body},
      {"UntilClosePastItsLimit", kHead + "\r\n" + body + "b", kClose, {.body = 1000}, {}},
      {"NoHeadPastItsLimit", "line\r\n" + body, kClose, {.body = 1000}, {}},
  };
  for (const auto &reply : cases) {
    for (const std::size_t pieceSize : {kWhole, std::size_t{1}}) {
      SCOPED_TRACE(std::string(reply.name) + (pieceSize == kWhole ? " whole" : " bytewise"));
      MemorySource source(reply.bytes, reply.end, pieceSize);
      const auto lines = source.readReply(reply.limits);
      EXPECT_EQ(lines ? std::optional<std::string>(device::replyText(*lines)) : std::nullopt,
                testsupport::replyTextOf(reply.body));
      if (!reply.body) {
        EXPECT_EQ(source.readsAfterEnd(), 0) << "read on past the limit";
      }
    }
  }
}

} // namespace
