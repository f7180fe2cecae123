/*
 * Checks readings::find, which looks for a pattern from a given position onward and returns where
 * it starts. Positions count from 1, which leaves 0 free to mean no match. A start of 0, a start
 * past the end and an empty pattern give 0 as well.
 */
#include "readings/text_search.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct FindCase {
  const char *name;
  std::string_view pattern;
  std::string_view text;
  // A match may begin right at this position, not only after it.
  std::size_t from;
  std::size_t expected;
};

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, GivesOneBasedPositionOrZero) {
  const FindCase &c = GetParam();
  EXPECT_EQ(readings::find(c.pattern, c.text, c.from), c.expected);
}

// Adding a pattern length to this value would wrap round to a small number, so it exercises the
// bounds check.
constexpr std::size_t farPastTheEnd = std::numeric_limits<std::size_t>::max();

// The sv suffix keeps NUL bytes within the length; in the last case the second NUL is the fourth
// byte.
const FindCase findCases[] = {
    {"First", "b", "abcb", 1, 2},
    {"RightAtFrom", "b", "abcb", 2, 2},
    {"SkipsEarlierMatch", "b", "abcb", 3, 4},
    {"WholeText", "abcb", "abcb", 1, 1},
    {"LastPosition", "b", "abcb", 4, 4},
    {"RunsPastTheEnd", "cbx", "abcb", 1, 0},
    {"Absent", "x", "abcb", 1, 0},
    {"CaseSensitive", "B", "abcb", 1, 0},
    {"Overlapping", "aa", "aaa", 2, 2},
    {"FromZero", "b", "abcb", 0, 0},
    {"FromPastTheEnd", "b", "abcb", 5, 0},
    {"FromFarPastTheEnd", "b", "abcb", farPastTheEnd, 0},
    {"EmptyPattern", "", "abcb", 1, 0},
    {"EmptyText", "a", "", 1, 0},
    {"NulIsAnOrdinaryByte", "\0b"sv, "a\0b\0b"sv, 3, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindTest, testing::ValuesIn(findCases),
                         [](const testing::TestParamInfo<FindCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
