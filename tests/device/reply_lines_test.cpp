#include "device/reply_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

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

} // namespace
