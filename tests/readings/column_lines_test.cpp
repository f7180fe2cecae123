/*
 * Checks how readings::appendText splits a text into lines at the end of a column. CR LF, a lone
 * CR and a lone LF each count as one break. A break ends a line instead of starting one, so a
 * final break adds no empty line.
 */
#include "readings/column_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct AppendCase {
  const char *name;
  std::string_view text;
  std::vector<std::string> added;
};

class AppendTextTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendTextTest, AddsOneLinePerPieceAfterTheExistingLines) {
  const AppendCase &c = GetParam();
  std::vector<std::string> column{"Name"};
  readings::appendText(column, c.text);

  std::vector<std::string> expected{"Name"};
  expected.insert(expected.end(), c.added.begin(), c.added.end());
  EXPECT_EQ(column, expected);
}

// In "a\r\r\nb" the first CR stands alone and the second pairs with the LF, giving "a", "" and
// "b". LF followed by CR does not pair.
const AppendCase appendCases[] = {
    {"EmptyTextAddsNothing", "", {}},
    {"LineWithoutBreak", "x", {"x"}},
    {"FinalBreakAddsNoEmptyLine", "x\r\n", {"x"}},
    {"BreakAloneIsOneEmptyLine", "\r\n", {""}},
    {"HeadingAndEmptyLine", "Name\r\n\r\n", {"Name", ""}},
    {"CrLf", "a\r\nb", {"a", "b"}},
    {"LoneCr", "a\rb\r", {"a", "b"}},
    {"LoneLf", "a\nb\n", {"a", "b"}},
    {"LfThenCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
    {"CrThenCrLfIsTwoBreaks", "a\r\r\nb", {"a", "", "b"}},
    {"LeadingBreakAndSpacesKept", "\r\n  x\r\n", {"", "  x"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AppendTextTest, testing::ValuesIn(appendCases),
                         [](const testing::TestParamInfo<AppendCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
