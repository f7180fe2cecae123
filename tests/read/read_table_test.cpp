// qx40-read's table against a hostile module: nothing a terminal acts on gets through, every
// input stays on its row, and the size follows the reply's.
#include "current_environment.h"
#include "device/reply_lines.h"
#include "read/reading_formats.h"
#include "readings/reading_extraction.h"
#include "run_to_end.h"
#include "scratch_dir.h"
#include "scripted_server.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The table of this body, read as the module's reply.
std::string tableOf(std::string_view body) {
  const device::ReplyLines lines = device::bodyLines(body);
  return reader::tableText(readings::readInputs(device::replyText(lines)));
}

std::vector<std::string> linesOf(const std::string &table) {
  std::vector<std::string> lines;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string digitalInput(int number, std::string_view name, std::string_view value) {
  const std::string tag = "DigitalInput" + std::to_string(number);
  return "<" + tag + ">\n  <Name>" + std::string(name) + "</Name>\n  <Value>" + std::string(value) +
         "</Value>\n</" + tag + ">\n";
}

// Every byte a terminal acts on: C0 controls but the table's own line ends, DEL, C1 controls,
// which UTF-8 writes as C2 80 to C2 9F, and the bidi embeddings, overrides and isolates, E2 80
// AA to E2 80 AE and E2 81 A6 to E2 81 A9.
bool safeForATerminal(std::string_view table) {
  const auto byte = [&](std::size_t at) {
    return at < table.size() ? static_cast<unsigned char>(table[at]) : 0;
  };
  for (std::size_t at = 0; at < table.size(); ++at) {
    const bool c1 = byte(at) == 0xC2 && byte(at + 1) <= 0x9F;
    const bool bidi = byte(at) == 0xE2 &&
                      ((byte(at + 1) == 0x80 && byte(at + 2) >= 0xAA && byte(at + 2) <= 0xAE) ||
                       (byte(at + 1) == 0x81 && byte(at + 2) >= 0xA6 && byte(at + 2) <= 0xA9));
    if ((byte(at) < 0x20 && byte(at) != '\n') || byte(at) == 0x7F || c1 || bidi) {
      return false;
    }
  }
  return true;
}

struct ShownCase {
  const char *name;
  std::string bytes;
  std::string shown;
};

class ReadTableShownTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ReadTableShownTest, NameIsWrittenOutOnItsInputsRow) {
  const std::string table = tableOf(digitalInput(1, GetParam().bytes, "1"));
  const auto lines = linesOf(table);
  ASSERT_EQ(lines.size(), 33U) << table;
  EXPECT_EQ(lines[1], "digital       1  " + GetParam().shown + "  1");
  EXPECT_TRUE(safeForATerminal(table)) << table;
}

const ShownCase kShownCases[] = {
    {"WindowTitle", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
    {"ClearScreen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"Backspaces", "ab\b\bXY", "ab\\x08\\x08XY"},
    {"Nul", std::string("a\0b", 3), "a\\x00b"},
    {"Delete", "Del\x7f", "Del\\x7f"},
    {"C1Csi",
     "\xC2\x9B"
     "2J",
     "\\x9b2J"},
    {"C1Range", "\xC2\x80\xC2\x9F\xC2\xA0", "\\x80\\x9f\xC2\xA0"},
    {"RawCsiByte",
     "\x9B"
     "31m",
     "\xEF\xBF\xBD"
     "31m"},
    {"TabAndLineBreaks", "a\tb\nc\rd", "a\\tb\\r\\nc\\r\\nd"},
    {"BackslashBeforeWhatLooksLikeAnEscape", "C:\\x1b\\n", "C:\\\\x1b\\\\n"},
    // The Trojan Source trick: the count after the name would show reversed.
    {"RightToLeftOverride", "Pump\u202E", "Pump\\u202e"},
    {"EmbeddingsAndOverrides", "\u202A\u202B\u202C\u202D\u202E\u202F",
     "\\u202a\\u202b\\u202c\\u202d\\u202e\u202F"},
    {"Isolates", "\u2065\u2066\u2067\u2068\u2069\u206A",
     "\u2065\\u2066\\u2067\\u2068\\u2069\u206A"},
    {"BackslashBeforeWhatLooksLikeABidiEscape", "\\u202e", "\\\\u202e"},
};

INSTANTIATE_TEST_SUITE_P(HostileNames, ReadTableShownTest, testing::ValuesIn(kShownCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReadTable, ColumnsAlignOnTheColumnsATerminalGives) {
  // Six columns in nine bytes; four columns in six bytes; four shown for one byte.
  const std::string table =
      tableOf(digitalInput(1, "\xE6\xB8\xA9\xE5\xBA\xA6\xE8\xAE\xA1", "1") +
              digitalInput(2, "Cafe\xCC\x81", "2") + digitalInput(3, "\x1b", "3"));
  const auto lines = linesOf(table);
  ASSERT_EQ(lines.size(), 33U) << table;
  EXPECT_EQ(lines[0], "group         n  name    value  count/measure");
  EXPECT_EQ(lines[1], "digital       1  \xE6\xB8\xA9\xE5\xBA\xA6\xE8\xAE\xA1  1");
  EXPECT_EQ(lines[2], "digital       2  Cafe\xCC\x81    2");
  EXPECT_EQ(lines[3], "digital       3  \\x1b    3");
}

struct WidthCase {
  const char *name;
  std::string text;
  std::size_t columns;
};

class ReadTableWidthTest : public testing::TestWithParam<WidthCase> {};

// The name column is as wide as "Pump" and the text, so a plain "Pump" below it is padded by
// the columns that the text takes on a terminal.
TEST_P(ReadTableWidthTest, NameColumnIsAsWideAsATerminalShowsTheText) {
  const std::string name = "Pump" + GetParam().text;
  const std::string padding(GetParam().columns, ' ');
  const auto lines = linesOf(tableOf(digitalInput(1, name, "1") + digitalInput(2, "Pump", "0")));
  ASSERT_EQ(lines.size(), 33U);
  EXPECT_EQ(lines[0], "group         n  name" + padding + "  value  count/measure");
  EXPECT_EQ(lines[1], "digital       1  " + name + "  1");
  EXPECT_EQ(lines[2], "digital       2  Pump" + padding + "  0");
}

const WidthCase kWidthCases[] = {
    {"HighVoltage", "\u26A1", 2},
    {"CheckMark", "\u2705", 2},
    {"Rocket", "\U0001F680", 2},
    {"Thermometer", "\U0001F321", 1},
    {"ThaiWithVowelAndToneMarks", "\u0E01\u0E35\u0E48", 1},
    {"DevanagariWithVowelSignAndVirama", "\u0915\u0941\u0938\u094D", 2},
    {"KanaWithCombiningVoicedMark", "\u304B\u3099", 2},
    {"ZeroWidthSpaceAndJoiner", "a\u200B\u200Db", 2},
};

INSTANTIATE_TEST_SUITE_P(Widths, ReadTableWidthTest, testing::ValuesIn(kWidthCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReadTable, ALongCellMovesOnlyTheRestOfItsOwnRow) {
  const std::string longName(41, 'L');
  const auto lines =
      linesOf(tableOf(digitalInput(1, longName, "1") + digitalInput(2, "Pump", "0")));
  ASSERT_EQ(lines.size(), 33U);
  EXPECT_EQ(lines[0], "group         n  name  value  count/measure");
  EXPECT_EQ(lines[1], "digital       1  " + longName + "  1");
  EXPECT_EQ(lines[2], "digital       2  Pump  0");
}

TEST(ReadTable, SizeFollowsTheReplyForAHugeNameAndValue) {
  std::string manyLines;
  for (int line = 0; line < 20'000; ++line) {
    manyLines += "0.5\n";
  }
  const std::string body = digitalInput(1, std::string(20'000, 'N'), manyLines) +
                           "<AnalogInput8>\n  <Name>" + manyLines + "</Name>\n  <Value>" +
                           std::string(20'000, '\n') + "</Value>\n</AnalogInput8>\n";
  const std::string table = tableOf(body);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 33);
  // An escape is at most four bytes for one byte of the reply; a row's padding is at most its
  // columns' widths, each 40 at most.
  const device::ReplyLines lines = device::bodyLines(body);
  EXPECT_LE(table.size(), 4 * device::replyText(lines).size() + 33 * 256);
}

// What reaches standard output, as a cron job or a terminal gets it.
TEST(ReadTable, NothingATerminalActsOnReachesStandardOutput) {
  std::string body;
  int number = 1;
  for (const ShownCase &c : kShownCases) {
    body += digitalInput(number++, c.bytes, c.bytes);
  }
  const testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(body)), testsupport::close()});
  const testsupport::ScratchDir scratch;
  auto environment = testsupport::currentEnvironmentWithout("QX40_PASSWORD");
  environment.push_back("QX40_PASSWORD=pelto");
  const auto run =
      testsupport::runToEnd(QX40_READ_PATH, {"127.0.0.1", std::to_string(server.port())},
                            environment, "", scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(linesOf(run.standardOutput).size(), 33U) << run.standardOutput;
  EXPECT_TRUE(safeForATerminal(run.standardOutput)) << run.standardOutput;
}

} // namespace
