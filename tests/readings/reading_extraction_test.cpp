/*
 * Checks how readings are taken from a status document, both as single inputs (readInputs) and as
 * display columns (extractReadings). Most tests start from the same realistic document, alter it
 * with the small editing helpers and compare the outcome with the known columns after a matching
 * alteration. The editing helpers throw when the text they look for is absent, so a case cannot
 * pass by testing an unaltered document. Together the cases pin down that each input keeps its
 * row, blank if need be, whatever the document lacks.
 */
#include "readings/input_groups.h"
#include "readings/reading_extraction.h"
#include "same_columns.h"
#include "status_document.h"

#include <array>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using readings::ReadingColumns;
using testsupport::currentStateColumns;
using testsupport::statusDocument;
using Column = std::vector<std::string> ReadingColumns::*;

// Pointers to members let blankRows() treat the columns of a group alike, whichever group it is
// given.
constexpr std::array digitalColumns{&ReadingColumns::diName, &ReadingColumns::diValue,
                                    &ReadingColumns::diCount};
constexpr std::array analogColumns{&ReadingColumns::aiName, &ReadingColumns::aiValue,
                                   &ReadingColumns::aiMeasure};
constexpr std::array temperatureColumns{&ReadingColumns::tiName, &ReadingColumns::tiValue};

// Line index of input `input` in a column: after the heading and the empty line.
std::size_t row(int input) {
  // Input 1 is at index 2 and input 16 at index 17, the last of the 18 lines in a digital column.
  return static_cast<std::size_t>(input) + 1;
}

// Empties the rows of inputs `first` to `last`, both included. The lines themselves stay, because
// a missing input still takes up its row.
void blankRows(ReadingColumns &columns, std::span<const Column> group, int first, int last) {
  for (const Column column : group) {
    for (int input = first; input <= last; ++input) {
      (columns.*column)[row(input)].clear();
    }
  }
}

// Replaces the first occurrence only, so `from` has to carry enough context to pick the intended
// element.
void replaceOnce(std::string &text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    throw std::logic_error("document lacks " + std::string(from));
  }
  text.replace(at, from.size(), to);
}

// Removes the element of `elementName` (opening tag to closing tag and its line break) and
// returns it.
std::string cutElement(std::string &text, const std::string &elementName) {
  // The ">" belongs to both patterns, so cutting DigitalInput1 cannot hit DigitalInput10. Taking
  // the line break along lets the element be put back elsewhere without leaving a stray empty
  // line.
  const std::string closing = "</" + elementName + ">\r\n";
  const std::size_t begin = text.find("<" + elementName + ">\r\n");
  const std::size_t end = text.find(closing);
  if (begin == std::string::npos || end == std::string::npos) {
    throw std::logic_error("document lacks " + elementName);
  }
  std::string element = text.substr(begin, end + closing.size() - begin);
  text.erase(begin, element.size());
  return element;
}

// Ends the document right after the first occurrence of `last`, found after `after`.
void cutAfter(std::string &text, std::string_view after, std::string_view last) {
  const std::size_t from = text.find(after);
  // A missing `after` makes `from` npos, and a search from there finds nothing, so checking both
  // after the two searches is enough.
  const std::size_t at = text.find(last, from);
  if (from == std::string::npos || at == std::string::npos) {
    throw std::logic_error("document lacks " + std::string(last));
  }
  text.resize(at + last.size());
}

// Guards the test data itself: the element patterns need CR LF, so a file whose line ends were
// converted would make the other tests fail for a misleading reason. "\r\r" would show up if a CR
// had been added to lines that already had one.
TEST(CurrentStateDocument, KeepsCrLfLineEnds) {
  const std::string document = statusDocument();
  ASSERT_FALSE(document.empty());
  for (std::size_t at = document.find('\n'); at != std::string::npos;
       at = document.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && document[at - 1] == '\r') << "lone LF at byte " << at;
  }
  EXPECT_EQ(document.find("\r\r"), std::string::npos);
  EXPECT_TRUE(document.ends_with("\r\n"));
}

TEST(ExtractReadings, FillsEveryColumnFromACompleteDocument) {
  const ReadingColumns columns = readings::extractReadings(statusDocument());

  testsupport::expectSameColumns(columns, currentStateColumns());
  // Heading and empty line, then one line for each input of the group.
  EXPECT_EQ(columns.diName.size(), 2U + 16U);
  EXPECT_EQ(columns.aiMeasure.size(), 2U + 8U);
  EXPECT_EQ(columns.tiValue.size(), 2U + 8U);
}

// Inputs come group by group: indexes 0 to 15 are digital, 16 to 23 analog and 24 to 31
// temperature, with numbers starting again at 1 in each group. Index 17, for example, is analog
// input 2.
TEST(ReadInputs, GivesEveryInputInOrderWithItsValuesWhole) {
  std::string document = statusDocument();
  // A line break inside a name must survive here, whereas the columns split such a name over two
  // rows.
  replaceOnce(document, "<Name>Line Pressure<", "<Name>Line\r\nPressure<");
  const auto inputs = readings::readInputs(document);

  ASSERT_EQ(inputs.size(), 16U + 8U + 8U);
  const ReadingColumns expected = currentStateColumns();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const readings::InputReading &input = inputs[i];
    const auto &group = readings::inputGroups()[i < 16 ? 0 : i < 24 ? 1 : 2];
    // Compares addresses: a reading points to the shared group description instead of holding one
    // of its own.
    EXPECT_EQ(input.group, &group);
    EXPECT_EQ(input.number, static_cast<int>(i < 16 ? i + 1 : i < 24 ? i - 15 : i - 23));
    // Every text is a view into the reply, not a copy.
    EXPECT_TRUE(input.name.empty() || (input.name.data() >= document.data() &&
                                       input.name.data() < document.data() + document.size()));
    const std::size_t line = row(input.number);
    // The expected columns describe the unaltered document, so the one altered name is left out
    // here and checked after the loop.
    if (input.group->key != "analog" || input.number != 2) {
      EXPECT_EQ(input.name, (expected.*group.nameColumn)[line]);
    }
    for (std::size_t child = 0; child < group.children.size(); ++child) {
      EXPECT_EQ(input.values[child], (expected.*group.children[child].column)[line]);
    }
    // The array of values has the same size for all groups, so a group with fewer children leaves
    // slots over, which must be empty.
    for (std::size_t unused = group.children.size(); unused < readings::kMaxChildren; ++unused) {
      EXPECT_TRUE(input.values[unused].empty());
    }
  }
  EXPECT_EQ(inputs[16 + 1].name, "Line\r\nPressure");
}

TEST(ReadInputs, LeavesWhatTheTextLacksEmpty) {
  std::string document = statusDocument();
  // The text now ends inside input 16, after its complete name and before its value, so that name
  // is the last thing that can be read.
  cutAfter(document, "<DigitalInput16>", "<Value>");
  const auto inputs = readings::readInputs(document);
  ASSERT_EQ(inputs.size(), 32U);
  EXPECT_EQ(inputs[15].name, "Spare 16");
  // Starts at input 16, which has lost its values but kept its name; the inputs after it have lost
  // both.
  for (std::size_t i = 15; i < inputs.size(); ++i) {
    EXPECT_TRUE(inputs[i].values[0].empty() && inputs[i].values[1].empty()) << i;
    if (i > 15) {
      EXPECT_TRUE(inputs[i].name.empty()) << i;
    }
  }
}

// One change to the realistic document and what it changes in the columns.
struct DocumentCase {
  const char *name;
  std::function<void(std::string &document)> changeDocument;
  // Applied to the columns of the unaltered document, so it states only the differences; an empty
  // function means that nothing may change.
  std::function<void(ReadingColumns &expected)> changeExpected;
};

class ExtractReadingsCase : public testing::TestWithParam<DocumentCase> {};

TEST_P(ExtractReadingsCase, ShowsTheDocumentRowByRow) {
  std::string document = statusDocument();
  GetParam().changeDocument(document);
  ReadingColumns expected = currentStateColumns();
  GetParam().changeExpected(expected);

  testsupport::expectSameColumns(readings::extractReadings(document), expected);
}

// Random bytes mixed with child tags but without deliberate opening tags of inputs, so no input
// should be found. The fixed seed repeats the same bytes on each run, which keeps a failure
// reproducible.
std::string garbage() {
  std::mt19937 random(40);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text;
  for (int i = 0; i < 8192; ++i) {
    text += static_cast<char>(byte(random));
    if (i % 97 == 0) {
      text += "</<Value>\r\n  <Name>";
    }
  }
  return text;
}

// The cases also settle how far a search reaches. A child is looked for onward from its input
// without stopping at the closing tag, so input 1 without its count shows 48, the next count in
// the text. When no such child follows, the value stays empty. Without DigitalInput1, its row must
// stay blank instead of showing DigitalInput10.
const DocumentCase documentCases[] = {
    {"EntitiesKeptAsTheyStand",
     [](std::string &d) { replaceOnce(d, "<Name>Pump A<", "<Name>Pump A &amp; B &#176;<"); },
     [](ReadingColumns &e) { e.diName[row(5)] = "Pump A &amp; B &#176;"; }},
    {"EmptyName", [](std::string &d) { replaceOnce(d, "<Name>Boiler<", "<Name><"); },
     [](ReadingColumns &e) { e.diName[row(7)].clear(); }},
    {"NulByteKept", [](std::string &d) { replaceOnce(d, "<Name>Gate<", "<Name>Ga\0te<"s); },
     [](ReadingColumns &e) { e.diName[row(9)] = "Ga\0te"s; }},
    {"ValueSpanningLinesPushesLaterRowsDown",
     [](std::string &d) { replaceOnce(d, "<Name>Line Pressure<", "<Name>Line\r\nPressure<"); },
     [](ReadingColumns &e) {
       e.aiName[row(2)] = "Line";
       // The second half of the name takes index 4, where input 3 was, and moves input 3 and those
       // after it down by one. The other analog columns do not move.
       e.aiName.insert(e.aiName.begin() + static_cast<std::ptrdiff_t>(row(3)), "Pressure");
     }},
    {"InputTenWithoutInputOne", [](std::string &d) { cutElement(d, "DigitalInput1"); },
     [](ReadingColumns &e) { blankRows(e, digitalColumns, 1, 1); }},
    {"FourSpaceIndentation",
     [](std::string &d) {
       // The opening tag, its line break and exactly two spaces before the name form one pattern,
       // so deeper indentation hides the whole input, not just its name.
       replaceOnce(d, "<DigitalInput3>\r\n  <Name>", "<DigitalInput3>\r\n    <Name>");
     },
     [](ReadingColumns &e) { blankRows(e, digitalColumns, 3, 3); }},
    {"SpaceAfterOpeningTag",
     [](std::string &d) { replaceOnce(d, "<AnalogInput4>\r\n", "<AnalogInput4> \r\n"); },
     [](ReadingColumns &e) { blankRows(e, analogColumns, 4, 4); }},
    {"ElementsOutOfOrder",
     [](std::string &d) {
       const std::string first = cutElement(d, "DigitalInput1");
       const std::string last = cutElement(d, "TemperatureInput8");
       // The first digital input now comes last and the last temperature input comes early, yet no
       // row changes: an input is found wherever it stands in the document.
       replaceOnce(d, "</CurrentState>", first + "</CurrentState>");
       replaceOnce(d, "<DeviceInfo>", last + "<DeviceInfo>");
     },
     [](ReadingColumns &) {}},
    {"MissingChildTakesTheNextElementsChild",
     [](std::string &d) { replaceOnce(d, "  <Count>12</Count>\r\n", ""); },
     [](ReadingColumns &e) { e.diCount[row(1)] = "48"; }},
    {"ChildMissingFromTheRestOfTheDocument",
     [](std::string &d) { replaceOnce(d, "  <Value>8.7</Value>\r\n", ""); },
     [](ReadingColumns &e) { e.tiValue[row(8)].clear(); }},
    {"ChildAfterAMissingOneSearchedFromTheSamePlace",
     [](std::string &d) {
       // Moved to the end so that no later element can supply the missing value. The measure must
       // still be found, which shows that a failed search for one child leaves the starting place
       // for the next one where it was.
       std::string element = cutElement(d, "AnalogInput8");
       replaceOnce(element, "  <Value>0.00</Value>\r\n", "");
       replaceOnce(d, "</CurrentState>", element + "</CurrentState>");
     },
     [](ReadingColumns &e) { e.aiValue[row(8)].clear(); }},
    {"UnterminatedValue", [](std::string &d) { cutAfter(d, "<TemperatureInput8>", "8.7"); },
     [](ReadingColumns &e) { e.tiValue[row(8)].clear(); }},
    {"UnterminatedNameBlanksTheWholeInput",
     [](std::string &d) { cutAfter(d, "<TemperatureInput8>", "<Name>Att"); },
     [](ReadingColumns &e) { blankRows(e, temperatureColumns, 8, 8); }},
    {"DocumentEndingRightAfterNameTag",
     [](std::string &d) { cutAfter(d, "<TemperatureInput8>", "<Name>"); },
     [](ReadingColumns &e) { blankRows(e, temperatureColumns, 8, 8); }},
    {"DocumentCutShortKeepsRowsLevel",
     [](std::string &d) { cutAfter(d, "<DigitalInput8>", "<Name>Smoke"); },
     [](ReadingColumns &e) {
       // Input 8 goes blank as a whole because its name has no closing tag, while an unterminated
       // value blanks only itself. Inputs 9 to 16 and the other two groups lie beyond the cut.
       blankRows(e, digitalColumns, 8, 16);
       blankRows(e, analogColumns, 1, 8);
       blankRows(e, temperatureColumns, 1, 8);
     }},
    {"EmptyReply", [](std::string &d) { d.clear(); },
     [](ReadingColumns &e) {
       // Only the heading and the empty line under it keep their content; the columns are as long
       // as for a full document.
       blankRows(e, digitalColumns, 1, 16);
       blankRows(e, analogColumns, 1, 8);
       blankRows(e, temperatureColumns, 1, 8);
     }},
    {"GarbageBytes", [](std::string &d) { d = garbage(); },
     [](ReadingColumns &e) {
       blankRows(e, digitalColumns, 1, 16);
       blankRows(e, analogColumns, 1, 8);
       blankRows(e, temperatureColumns, 1, 8);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtractReadingsCase, testing::ValuesIn(documentCases),
                         [](const testing::TestParamInfo<DocumentCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
