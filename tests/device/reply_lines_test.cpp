#include "device/break_masks.h"
#include "device/reply_lines.h"
#include "memory_source.h"
#include "plain_lines.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

struct LinesCase {
  const char *name;
  std::string body;
  device::ReplyLines lines;
  std::string text;
};

const LinesCase kCases[] = {
    {"CrLf", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
    {"LoneCr", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
    {"LoneLf", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    {"EmptyLinesKept", "a\r\n\r\n\nb", {"a", "", "", "b"}, "a\r\n\r\n\r\nb\r\n"},
    {"LastLineWithoutBreak", "a\r\nlast", {"a", "last"}, "a\r\nlast\r\n"},
    {"LoneBreakAfterCrLfLines",
     "ab\r\ncd\r\nef\ngh",
     {"ab", "cd", "ef", "gh"},
     "ab\r\ncd\r\nef\r\ngh\r\n"},
    {"OnlyABreak", "\r\n", {""}, "\r\n"},
    {"EmptyBody", "", {}, ""},
    {"NulAndByteOrderMarkPass",
     "\xef\xbb\xbf<a>\0b\r\n"s,
     {"\xef\xbb\xbf<a>\0b"s},
     "\xef\xbb\xbf<a>\0b\r\n"s},
};

class ReplyLines : public testing::TestWithParam<LinesCase> {};

TEST_P(ReplyLines, SplitsBodyAndJoinsWithCrLf) {
  const auto lines = device::bodyLines(GetParam().body);
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(device::replyText(lines), GetParam().text);
}

// A default view has no data pointer at all; the sanitizer build shows a search that reads it.
TEST(ReplyLinesOfNothing, DefaultViewGivesNoLines) {
  EXPECT_TRUE(device::bodyLines(std::string_view{}).empty());
}

INSTANTIATE_TEST_SUITE_P(Bodies, ReplyLines, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Bodies made mostly of line breaks, so every mix of CR, LF, CR LF and LF CR comes up, at the
// ends of eight-byte words too; some long enough to be read in many pieces.
std::string randomBody(std::mt19937 &random) {
  static constexpr char kBytes[] = {'\r', '\n', '\r', '\n', 'a', 'b', '\0', '<'};
  const std::size_t size = random() % 8 == 0 ? 100000 + random() % 100000 : random() % 64;
  std::string body(size, '\0');
  for (char &byte : body) {
    byte = kBytes[random() % std::size(kBytes)];
  }
  return body;
}

void expectPlainLines(const device::ReplyLines &lines, std::string_view body) {
  const std::vector<std::string> plain = testsupport::plainLines(body);
  ASSERT_EQ(lines.size(), plain.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), plain.begin(), plain.end()));
  EXPECT_EQ(device::replyText(lines), testsupport::plainText(plain));
}

// The split against the plain one, on the body as a whole (copied in, and as one block) and as
// the reader receives it in pieces of random size.
TEST(ReplyLinesAgainstPlainSplit, AgreeOnRandomBodiesWholeAndArrivingInPieces) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 300; ++round) {
    const std::string body = randomBody(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(body.size()) + " bytes");
    expectPlainLines(device::bodyLines(body), body);
    device::ByteBuffer block;
    block.append(body.data(), body.size());
    expectPlainLines(device::bodyLines(std::move(block)), body);

    testsupport::MemorySource source("HTTP/1.0 200 OK\r\n\r\n" + body, device::ReadStatus::closed,
                                     1 + random() % 9000);
    const auto received = source.readReply();
    ASSERT_TRUE(received);
    expectPlainLines(*received, body);
  }
}

// Pieces that end where a break's partner may still come, fed to the split as they arrive.
TEST(ReplyLinesInPieces, BreaksAcrossPiecesCountAsInOneBody) {
  const std::vector<std::vector<std::string>> pieceLists = {
      {"a\r", "\nb"},     {"a\n", "\rb"},    {"a\r", "b\r"}, {"a\r", "\r\n", "\n"},
      {"\r", "\n", "\r"}, {"ab\r\n", "c\n"}, {"a", "b", ""}, {"a\n\n", "\r", "\r\nb"},
  };
  for (const auto &pieces : pieceLists) {
    device::LineSplitter splitter;
    std::string body;
    for (const std::string &piece : pieces) {
      splitter.append(piece);
      body += piece;
    }
    SCOPED_TRACE(testing::PrintToString(body));
    expectPlainLines(splitter.finish(), body);
  }
  // Lines of every length around the one copied as a fixed-size block, with lone breaks.
  std::string lengths;
  for (std::size_t length = 0; length < 80; ++length) {
    lengths += std::string(length, 'x') + (length % 3 == 0   ? "\r"
                                           : length % 3 == 1 ? "\n"
                                                             : "\r\n");
  }
  for (const std::size_t size : {1, 7, 33, 4096}) {
    device::LineSplitter splitter;
    for (std::size_t at = 0; at < lengths.size(); at += size) {
      splitter.append(std::string_view(lengths).substr(at, size));
    }
    SCOPED_TRACE("pieces of " + std::to_string(size));
    expectPlainLines(splitter.finish(), lengths);
  }
  // A block in memory is scanned in spans of 128 KiB: breaks around where one ends.
  for (std::size_t before = (128 << 10) - 3; before <= (128 << 10); ++before) {
    const std::string body = std::string(before, 'a') + "\r\n\n\rb\r";
    device::ByteBuffer block;
    block.append(body.data(), body.size());
    expectPlainLines(device::bodyLines(std::move(block)), body);
  }
}

// Whole chunks through both mask paths. On x86-64 the SSE2 one takes every full chunk, so the
// plain loop never meets one in the split: here both get the same 64 bytes, with breaks at the
// chunk's edges and among bytes that differ from CR or LF only in their top bit.
struct MaskCase {
  const char *name;
  char fill;
  std::vector<std::size_t> crAt;
  std::vector<std::size_t> lfAt;
};

const MaskCase kMaskCases[] = {
    {"NoBreaks", 'a', {}, {}},
    {"TopBitLookalikes", '\x8d', {}, {}},
    {"TopBitLookalikesOfLf", '\x8a', {}, {}},
    {"NulFill", '\0', {}, {}},
    {"BreaksAtBothEdges", 'x', {0}, {63}},
    {"BreaksAtLaneEdges", '\xff', {15, 16, 47}, {31, 32, 48}},
    {"CrLfPairs", '\x8d', {0, 10, 62}, {1, 11, 63}},
    {"EveryByteACr", '\r', {}, {}},
    {"EveryByteAnLf", '\n', {}, {}},
};

TEST(BreakMasksOfWholeChunks, Sse2AndPlainLoopAgree) {
  for (const MaskCase &c : kMaskCases) {
    SCOPED_TRACE(c.name);
    std::string chunk(device::kChunk, c.fill);
    device::BreakMasks expected;
    const auto all = ~std::uint64_t{0};
    expected.cr = c.fill == '\r' ? all : 0;
    expected.lf = c.fill == '\n' ? all : 0;
    for (const std::size_t at : c.crAt) {
      chunk[at] = '\r';
      expected.cr |= std::uint64_t{1} << at;
    }
    for (const std::size_t at : c.lfAt) {
      chunk[at] = '\n';
      expected.lf |= std::uint64_t{1} << at;
    }
    const device::BreakMasks plain = device::plainBreakMasks(chunk.data(), chunk.size());
    EXPECT_EQ(plain.cr, expected.cr);
    EXPECT_EQ(plain.lf, expected.lf);
#if defined(__SSE2__)
    const device::BreakMasks sse2 = device::sse2BreakMasks(chunk.data());
    EXPECT_EQ(sse2.cr, plain.cr);
    EXPECT_EQ(sse2.lf, plain.lf);
#endif
  }
#if defined(__SSE2__)
  // Random chunks of break-heavy bytes, against each other.
  std::mt19937 random(20270101);
  for (int round = 0; round < 2000; ++round) {
    std::string chunk(device::kChunk, '\0');
    for (char &byte : chunk) {
      static constexpr char kBytes[] = {'\r', '\n', '\x8d', '\x8a', 'a', '\0'};
      byte = kBytes[random() % std::size(kBytes)];
    }
    const device::BreakMasks plain = device::plainBreakMasks(chunk.data(), chunk.size());
    const device::BreakMasks sse2 = device::sse2BreakMasks(chunk.data());
    ASSERT_EQ(sse2.cr, plain.cr) << testing::PrintToString(chunk);
    ASSERT_EQ(sse2.lf, plain.lf) << testing::PrintToString(chunk);
  }
#endif
}

// Lines start at 32-bit positions: a text that would outgrow them is refused as exhausted memory,
// tried here on a smaller limit. Lone breaks that grow into CR LF count too.
TEST(ReplyLinesInPieces, TextBeyondTheLargestIsRefused) {
  const struct {
    std::string body;
    std::size_t limit;
    bool fits;
  } cases[] = {
      {"abcdefgh\r\n", 10, true}, {"abcdefgh\r\nx", 10, false}, {"abcdefgh\n", 10, true},
      {"abcdefghi\n", 10, false}, {"abcdefgh", 10, true},       {"abcdefghi", 10, false},
      {"\n\n\n\n\n", 10, true},   {"\n\n\n\n\n\n", 10, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    device::LineSplitter splitter(c.limit);
    if (c.fits) {
      splitter.append(c.body);
      expectPlainLines(splitter.finish(), c.body);
    } else {
      EXPECT_THROW(
          {
            splitter.append(c.body);
            splitter.finish();
          },
          std::bad_alloc);
    }
  }
}

// A list built line by line is the same as the split of its text, and reads back the same.
TEST(ReplyLinesBuiltByHand, MatchTheSplitOfTheirText) {
  device::ReplyLines lines{"kept"};
  lines.clear();
  EXPECT_TRUE(lines.empty());
  const std::vector<std::string> plain{"a", "", "<b>", "\0c"s};
  for (const std::string &line : plain) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, device::bodyLines(lines.text()));
  EXPECT_NE(lines, device::bodyLines("a\r\n\r\n<b>\r\n"));
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), plain.begin(), plain.end()));
  EXPECT_EQ(lines[2], "<b>");
  EXPECT_EQ(*(lines.end() - 1), "\0c"s);
  EXPECT_EQ(lines.end() - lines.begin(), 4);
}

} // namespace
