/*
 * Runs the HTTP reply reader over bytes held in memory and compares the resulting text with the
 * expected one. A table row gives the bytes, the way the connection ends once they run out, and
 * the expected body or a failure. The parameterised test plays each row in one piece and byte by
 * byte, while a separate test sends one large body under each of the three ways to mark a body's
 * end. Expected bodies pass through replyTextOf before the comparison, so the two sides meet as
 * reply text and not as raw bytes.
 */
#include "body_text.h"
#include "memory_source.h"

#include <charconv>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace {

using device::ReadStatus;
using testsupport::MemorySource;

// How the connection ends matters only while the reply is incomplete. A body without a length is
// complete on a close and on a reset alike, but a stall makes it fail; a body with a length or
// chunks that stops short fails on all three.
constexpr auto kClose = ReadStatus::closed;
constexpr auto kReset = ReadStatus::reset;
constexpr auto kStall = ReadStatus::timeout; // the module keeps the connection open and silent

// Differs from an empty string, which means a complete reply with an empty body, as for
// "Content-Length: 0".
const std::optional<std::string> kFails = std::nullopt;

// The name becomes part of a GoogleTest test name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct ReplyCase {
  const char *name;
  std::string bytes;
  // What the source reports after the last byte. Choosing kStall for a complete reply also turns
  // on the check that the reader did not wait for more.
  ReadStatus end;
  std::optional<std::string> body; // kFails when no complete reply came back
};

// This stops after the status line, so a row adds its own headers and the empty line, whereas
// kChunked already includes the empty line and continues with a chunk size. Both must stay above
// kCases, which is built from them: objects in one source file are initialised in the order they
// are defined.
const std::string kHead = "HTTP/1.0 200 OK\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Chunked framing wins over a length on either side of it, the last of several lengths counts, and
// a length that is no number leaves the body to run until the close. In ChunkedKeptOpen, size 5
// takes "hello", size 6 takes " world" with ";name=value" skipped, and size 0 ends the body
// without a close. In ContinuationAbsorbsHeaderLikeText the line starting with '=' joins X-Note,
// so its length of 2 is not applied and all of "hello" is the body.
const ReplyCase kCases[] = {
    // Length-delimited bodies. A stall after a complete reply must not matter.
    {"LengthThenClose", kHead + "Content-Length: 5\r\n\r\nhello", kClose, "hello"},
    {"LengthKeptOpen", kHead + "Content-Length: 5\r\n\r\nhello", kStall, "hello"},
    {"LengthIgnoresBytesAfter", kHead + "Content-Length: 3\r\n\r\nhello", kStall, "hel"},
    {"LengthZeroLfKeptOpen", "HTTP/1.0 200 OK\nContent-Length: 0\n\n", kStall, ""},
    {"LengthZeroCrKeptOpen", "HTTP/1.0 200 OK\rContent-Length: 0\r\r", kStall, ""},
    {"LengthZeroCrlfKeptOpen", kHead + "Content-Length: 0\r\n\r\n", kStall, ""},
    {"LengthShortThenClose", kHead + "Content-Length: 9\r\n\r\nhello", kClose, kFails},
    {"LengthShortThenReset", kHead + "Content-Length: 9\r\n\r\nhello", kReset, kFails},
    {"LengthShortThenStall", kHead + "Content-Length: 9\r\n\r\nhello", kStall, kFails},
    {"HugeLengthShort", kHead + "Content-Length: 1000000000000000\r\n\r\nhello", kClose, kFails},
    {"LengthHeaderAnyCaseAndSpaces", kHead + "content-LENGTH: \t 5  \r\n\r\nhelloX", kStall,
     "hello"},
    {"LengthNotANumberReadsUntilClose", kHead + "Content-Length: 5x\r\n\r\nhello world", kClose,
     "hello world"},
    {"LengthBeyond64BitsShort", kHead + "Content-Length: 99999999999999999999999\r\n\r\nhello",
     kClose, kFails},
    {"LengthNegativeReadsUntilClose", kHead + "Content-Length: -1\r\n\r\nhello", kClose, "hello"},
    {"LastLengthHeaderCounts", kHead + "Content-Length: 2\r\nContent-Length: 4\r\n\r\nhello",
     kStall, "hell"},

    // The byte after the header-ending line break: LF after CR and CR after LF belong to it.
    {"BodyStartingWithLfAfterCrlf", kHead + "Content-Length: 2\r\n\r\n\nb", kStall, "\nb"},
    {"BodyAfterLfCrLines", "HTTP/1.0 200 OK\n\rContent-Length: 2\n\r\n\rab", kStall, "ab"},
    {"BodyAfterCrOnlyLines", "HTTP/1.0 200 OK\rContent-Length: 2\r\r\nab", kStall, "ab"},
    {"LfCrEndsHeaderLines", "HTTP/1.0 200 OK\n\rContent-Length: 2\n\r\nab", kStall, "ab"},

    // Chunked bodies.
    {"ChunkedKeptOpen", kChunked + "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\n\r\n", kStall,
     "hello world"},
    {"ChunkedSizeLineWithSpaceAndUpperHex", kChunked + "A  \r\n0123456789\r\n0\r\n", kStall,
     "0123456789"},
    {"ChunkedLfOnly", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n\n\n1\n!\n0\n",
     kStall, "hello!"},
    {"ChunkDataStartingWithLineBreaks", kChunked + "2\r\n\r\n\r\n2\n\n\n\n0\r\n", kStall,
     "\r\n\n\n"},
    {"ChunkedLfCrLines", "HTTP/1.1 200 OK\n\rTransfer-Encoding: chunked\n\r\n\r2\n\rab\n\r0\n\r",
     kStall, "ab"},
    {"ChunkedWinsOverLengthBefore",
     kHead + "Content-Length: 3\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n4\r\nabcd\r\n0\r\n",
     kStall, "abcd"},
    {"ChunkedWinsOverLengthAfter",
     kHead + "transfer-encoding: CHUNKED\r\nContent-Length: 3\r\n\r\n4\r\nabcd\r\n0\r\n", kStall,
     "abcd"},
    {"ChunkedOtherEncodingIsIgnored",
     kHead + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabcd", kStall, "abc"},
    {"ChunkSizeNotHexEndsBody", kChunked + "5\r\nhello\r\nxyz\r\nmore", kStall, "hello"},
    {"ChunkSizeBeyond64BitsShort", kChunked + "5\r\nhello\r\n100000000000000000\r\nmore", kClose,
     kFails},
    {"ChunkedEndsBeforeSizeZeroClose", kChunked + "5\r\nhello\r\n", kClose, kFails},
    {"ChunkedEndsBeforeSizeZeroReset", kChunked + "5\r\nhello\r\n", kReset, kFails},
    {"ChunkedEndsBeforeSizeZeroStall", kChunked + "5\r\nhello\r\n", kStall, kFails},
    {"ChunkShortThenClose", kChunked + "9\r\nhello", kClose, kFails},
    {"HugeChunkShort", kChunked + "38D7EA4C68000\r\nhello", kClose, kFails},

    // Until-close bodies.
    {"UntilCloseByClose", kHead + "Content-Type: text/xml\r\n\r\nabc\r\ndef", kClose, "abc\r\ndef"},
    {"UntilCloseByReset", kHead + "\r\nabc", kReset, "abc"},
    {"UntilCloseStalls", kHead + "\r\nabc", kStall, kFails},
    {"UntilCloseEmpty", kHead + "\r\n", kClose, ""},

    // Header continuation lines join the previous header with one space.
    {"ContinuedLengthHeader", kHead + "Content-Length:\r\n   5\r\n\r\nhelloX", kStall, "hello"},
    {"ContinuedTransferEncoding", kHead + "Transfer-Encoding: gzip,\r\n\tchunked\r\n\r\n0\r\n",
     kStall, ""},
    {"ContinuationAbsorbsHeaderLikeText",
     kHead + "X-Note: a\r\n=Content-Length: 2\r\n:x\r\n\"y\r\n\r\nhello", kClose, "hello"},

    // Status codes.
    {"NoContentKeptOpen", "HTTP/1.0 204 No Content\n\n", kStall, ""},
    {"NoContentIgnoresLength", "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\n", kStall, ""},
    {"NotModifiedKeptOpen", "HTTP/1.0 304 Not Modified\r\n\r\n", kStall, ""},
    {"ContinueThenOk",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" + kHead +
         "Content-Length: 2\r\n\r\nok",
     kStall, "ok"},
    {"ErrorStatusWithBody", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", kStall,
     "not here!"},
    {"StatusCodeNotANumber", "HTTP/1.0 2O4 OK\r\nContent-Length: 2\r\n\r\nok", kStall, "ok"},
    {"StatusLineAnyCase", "http/1.0 204 none\r\n\r\n", kStall, ""},
    {"StatusWithoutReason", "HTTP/1.0 304\r\n\r\n", kStall, ""},
    {"EmptyLinesBeforeStatus", "\r\n\n\r\r" + kHead + "Content-Length: 2\r\n\r\nok", kStall, "ok"},

    // Replies without a status line: all of it is body, until the end of the connection.
    {"NoStatusLineClose", "<Doc>\r\n<DigitalInput1>\r\n", kClose, "<Doc>\r\n<DigitalInput1>\r\n"},
    {"NoStatusLineReset", "<Doc>\n<a>", kReset, "<Doc>\r\n<a>"},
    {"NoStatusLineStalls", "<Doc>\r\n", kStall, kFails},
    {"NoStatusLineSkipsLeadingEmptyLines", "\r\n\n\r<Doc>\r<a>", kClose, "<Doc>\r\n<a>"},
    {"NoStatusLineFirstLineEndsAtLfCr", "a\n\rb", kClose, "a\r\nb"},
    {"NoStatusLineSingleLineWithoutBreak", "abc", kClose, "abc\r\n"},

    // Nothing usable came back.
    {"NothingThenClose", "", kClose, kFails},
    {"NothingThenReset", "", kReset, kFails},
    {"NothingThenStall", "", kStall, kFails},
    {"OnlyEmptyLinesThenClose", "\r\n\r\n\n", kClose, kFails},
    {"StatusLineOnlyThenClose", kHead, kClose, kFails},
    {"StatusLineWithoutBreakThenClose", "HTTP/1.0 200 OK", kClose, kFails},
    {"HeadersUnfinishedThenClose", kHead + "Content-Length: 0\r\n", kClose, kFails},
    {"HeadersUnfinishedThenReset", kHead + "Content-Length: 0\r\n", kReset, kFails},
    {"HeadersUnfinishedThenStall", kHead + "Content-Length: 0\r\n", kStall, kFails},
    {"ContinueOnlyThenClose", "HTTP/1.1 100 Continue\r\n\r\n", kClose, kFails},
};

// Gives the size as lower-case hex without a prefix, the form a chunk size line takes: 100000
// becomes "186a0". A 64-bit value needs at most 16 digits, so the 20 characters suffice and the
// error result needs no check.
std::string hex(std::size_t value) {
  char digits[20];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  // to_chars writes no terminating null, so the string is built from the range up to the returned
  // end.
  return std::string(std::begin(digits), end);
}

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
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(kWhole, 1)),
                         [](const auto &info) {
                           // Each row yields two tests, and GoogleTest demands distinct names, so
                           // the piece size has to show in the name as well.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == kWhole ? "_whole" : "_bytewise");
                         });

// A large body arrives in many reads of the reader's own size; nothing is lost between them.
TEST(ReplyReaderLargeBody, KeepsEveryByteAcrossPieces) {
  // 300007 bytes is no multiple of the 70000-byte pieces used below, so the body does not end on a
  // piece boundary.
  std::string body(300 * 1000 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) {
    // The values run 0, 31, 62 and so on, wrapping from 248 to 28, and repeat only after 251
    // bytes. Losing a whole piece of 70000 bytes would shift the pattern by 222 places and show up
    // in the comparison. CR and LF are among the values, so line breaks turn up throughout the
    // body too.
    body[i] = static_cast<char>(i * 31 % 251);
  }
  // The chunks hold 100000 and 200007 bytes. Both exceed a piece, so the data of each has to be
  // gathered over several reads.
  const std::string chunk1 = body.substr(0, 100000);
  const std::string chunk2 = body.substr(100000);
  // The same body is framed by length, by the close and by chunks. Only the second needs the
  // connection to end; the other two stall afterwards, so a reader that missed their end would get
  // a timeout instead of a complete reply.
  const struct {
    std::string bytes;
    ReadStatus end;
  } replies[] = {
      {kHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, kStall},
      {kHead + "\r\n" + body, kClose},
      {kChunked + hex(chunk1.size()) + "\r\n" + chunk1 + "\r\n" + hex(chunk2.size()) + "\r\n" +
           chunk2 + "\r\n0\r\n",
       kStall},
  };
  for (const auto &reply : replies) {
    // The headers are far shorter than 70000 bytes, so the first piece can carry the start of the
    // body along with them, and those bytes must be kept as well.
    MemorySource source(reply.bytes, reply.end, 70000);
    EXPECT_EQ(testsupport::readReplyText(source), testsupport::replyTextOf(body));
  }
}

} // namespace
