// qx40-read run as a script runs it: against the simulator and against scripted replies, with
// its output read back by Python's parsers.
#include "child_process.h"
#include "command-line/exit_status.h"
#include "current_environment.h"
#include "device/command_outcome.h"
#include "device/status_exchange.h"
#include "qx40_version.h"
#include "read/read_command.h"
#include "read/read_options.h"
#include "read_output_rows.h"
#include "refusing_port.h"
#include "scratch_dir.h"
#include "scripted_server.h"
#include "sim_process.h"
#include "sim_record.h"
#include "under_wine.h"
#include "waits.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using read_test::Row;
using testsupport::FinishedRun;

const std::string kUsage = reader::readUsage();

// What standard error should hold in full: the outcome's text and one line end. The outcome must
// be one that has a text, since the result is dereferenced.
std::string statusText(device::CommandOutcome outcome) {
  return std::string(*device::outcomeStatusText(outcome)) + "\n";
}

// The rows qx40-read should print for one recorded document.
std::vector<Row> rowsOf(const readings::ReadingColumns &c) {
  std::vector<Row> rows;
  // Input 1 is at index 2 of each column, so digital inputs 1 to 16 are read from indexes 2 to 17.
  // The order of the three loops, digital, analog, temperature, is the order in which the rows are
  // expected in the output.
  for (std::size_t k = 0; k < 16; ++k) {
    rows.push_back(
        {"digital", std::to_string(k + 1), c.diName[k + 2], c.diValue[k + 2], c.diCount[k + 2]});
  }
  for (std::size_t k = 0; k < 8; ++k) {
    rows.push_back(
        {"analog", std::to_string(k + 1), c.aiName[k + 2], c.aiValue[k + 2], c.aiMeasure[k + 2]});
  }
  for (std::size_t k = 0; k < 8; ++k) {
    // Temperature inputs have neither a count nor a measure, so the fifth field is empty to fill
    // the row.
    rows.push_back({"temperature", std::to_string(k + 1), c.tiName[k + 2], c.tiValue[k + 2], ""});
  }
  return rows;
}

// 32 rows with every text empty.
std::vector<Row> emptyRows() {
  readings::ReadingColumns blank;
  for (auto *column : {&blank.diName, &blank.diValue, &blank.diCount, &blank.aiName, &blank.aiValue,
                       &blank.aiMeasure, &blank.tiName, &blank.tiValue}) {
    // The digital columns need 18 entries, as rowsOf() reads up to index 17. The others are read
    // only up to index 9, and the same length does for them.
    column->assign(2 + 16, "");
  }
  return rowsOf(blank);
}

// Runs the real program in a child process and keeps what a test needs around it: a scratch
// directory and, once startSim() is called, a simulator that records the documents it serves.
// Tests with a scripted server or a refusing port leave the simulator out.
class ReadTest : public testing::Test {
protected:
  void TearDown() override {
    // Empty in tests that never started the simulator.
    if (sim_) {
      EXPECT_TRUE(testsupport::stoppedCleanly(*sim_)) << "qx40-sim should end cleanly when asked";
    }
  }

  // qx40-read with `arguments`; QX40_PASSWORD set to `password` unless it is nothing.
  FinishedRun read(const std::vector<std::string> &arguments,
                   const std::optional<std::string> &password = "pelto",
                   const std::string &input = "") const {
    // The variable is removed first, so a password set in the tester's own environment cannot
    // reach the program; with std::nullopt it stays unset.
    auto environment = testsupport::currentEnvironmentWithout("QX40_PASSWORD");
    if (password) {
      environment.push_back("QX40_PASSWORD=" + *password);
    }
    return testsupport::runToEnd(QX40_READ_PATH, arguments, environment, input, scratch_.path());
  }

  void startSim(std::vector<std::string> options) {
    // Port 0 lets the system choose a free port, which simPort() reports, so tests running side by
    // side do not collide. The record file is what recorded() reads back.
    options.insert(options.end(), {"--port", "0", "--exit-after", "60", "--record",
                                   (scratch_.path() / "record.txt").string()});
    sim_.emplace(options);
  }

  // Only valid after startSim(), since it dereferences the optional.
  std::string simPort() const { return std::to_string(sim_->port()); }

  std::vector<readings::ReadingColumns> recorded() const {
    return sim_test::recordedDocuments(scratch_.path() / "record.txt");
  }

  std::vector<Row> rows(const std::string &format, const std::string &output) const {
    return read_test::parsedRows(format, output, scratch_.path());
  }

  // Declared before the simulator and so destroyed after it: the directory that holds the record
  // file outlives the process writing to it.
  testsupport::ScratchDir scratch_;
  std::optional<testsupport::SimProcess> sim_;
};

// Cases whose output Python's own parsers read back. Under Wine the host's Python, started by a
// Windows program, gets neither that program's files for its output nor a path it can open.
class ReadBackTest : public ReadTest {
protected:
  // A skip in SetUp() keeps the test body from running, so derived fixtures need no check of their
  // own.
  void SetUp() override {
    if (testsupport::runningUnderWine()) {
      GTEST_SKIP() << "under Wine the host's Python cannot read the output back";
    }
  }
};

// One output format, the options that ask for it and the way the simulator is to send its reply.
struct FormatCase {
  const char *name;
  std::string format;
  std::vector<std::string> formatOptions; // none: the default, table
  std::vector<std::string> simOptions;
};

class ReadFormatTest : public ReadBackTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(ReadFormatTest, PrintsTheReadingsTheSimulatorServed) {
  startSim(GetParam().simOptions);
  auto arguments = GetParam().formatOptions;
  // The address and port follow the format options; the default case has none, so it runs with
  // these two arguments alone.
  arguments.insert(arguments.end(), {"127.0.0.1", simPort()});
  const FinishedRun run = read(arguments);

  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  const auto documents = recorded();
  // One run must fetch exactly one document. The assertion also has to stop the test here, because
  // front() below needs an element.
  ASSERT_EQ(documents.size(), 1U);
  // The expected rows come from the simulator's own record, so the test holds whatever readings it
  // happened to serve.
  EXPECT_EQ(rows(GetParam().format, run.standardOutput), rowsOf(documents.front()));
}

// Each format is paired with different reply options, which covers the chunked body, the body
// ended by closing and the LF line ends without running every combination.
const FormatCase kFormats[] = {
    {"TableByDefault", "table", {}, {}},
    {"Csv", "csv", {"--format", "csv"}, {"--body", "chunked"}},
    {"Json", "json", {"--format=json"}, {"--line-ends", "lf", "--body", "close"}},
};

INSTANTIATE_TEST_SUITE_P(Formats, ReadFormatTest, testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadTest, WrongPasswordExitsWith2AndTheWindowsText) {
  startSim({});
  const FinishedRun run = read({"127.0.0.1", simPort()}, "wrong");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.standardOutput, "");
  // Compared whole, so an extra line or prefix fails the test too.
  EXPECT_EQ(run.standardError, statusText(device::CommandOutcome::passwordRefused));
}

TEST_F(ReadTest, PasswordFromTheFirstLineOfStandardInput) {
  startSim({});
  // Standard input wins over the variable; a CR LF line end is not part of the password.
  const FinishedRun run =
      read({"--password-stdin", "--format=csv", "127.0.0.1", simPort()}, "wrong", "pelto\r\nx\n");
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  // The simulator served a document, although the variable held "wrong". Using the variable,
  // keeping the CR or reading on to "x" would each have sent another password.
  EXPECT_EQ(recorded().size(), 1U);
}

TEST_F(ReadTest, NotFoundPageExitsWith3AndTheReplySize) {
  startSim({});
  // The address takes the port and a path, so the request asks for a page the module lacks.
  const std::string address = "127.0.0.1:" + simPort() + "/missing";
  device::ReplyLines lines;
  ASSERT_TRUE(device::getStatusDocument("http://" + address + ":9696/current_state.xml?pw=pelto",
                                        lines, testsupport::kLongWait));
  const std::string notFoundPage(device::replyText(lines));
  // Makes sure that the size checked below is that of a not-found page and not of a status
  // document.
  ASSERT_NE(notFoundPage.find("404"), std::string::npos);

  const FinishedRun run = read({address});
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_NE(run.standardError.find("neither"), std::string::npos) << run.standardError;
  // The opening bracket is part of the search, so a size of 120 is not found inside "(1120 bytes".
  EXPECT_NE(run.standardError.find("(" + std::to_string(notFoundPage.size()) + " bytes"),
            std::string::npos)
      << run.standardError;
}

TEST_F(ReadTest, RefusedPortExitsWith1AndTheConnectionErrorText) {
  // Kept alive during the run, as the port number is taken from it.
  const testsupport::RefusingPort refusing;
  const FinishedRun run = read({"127.0.0.1", std::to_string(refusing.port())});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, statusText(device::CommandOutcome::exchangeFailed));
}

TEST_F(ReadTest, StalledReplyFailsAfterTheGivenWait) {
  startSim({"--stall"});
  const auto started = std::chrono::steady_clock::now();
  const FinishedRun run = read({"--wait", "1", "127.0.0.1", simPort()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, statusText(device::CommandOutcome::exchangeFailed));
  // The limit leaves four seconds beyond the one-second wait for starting the process, yet is far
  // below the 90 seconds that the help text gives as the default.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A command line that must be refused, with a part of the message that it must produce.
struct UsageCase {
  const char *name;
  std::vector<std::string> arguments;
  const char *complaint;
  bool passwordSet = true;
  const char *unrepeated = nullptr; // typed on the command line, never to be written back
};

class ReadUsageTest : public ReadTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(ReadUsageTest, ExitsWith64AndOneLineSayingWhy) {
  const UsageCase &c = GetParam();
  const FinishedRun run =
      read(c.arguments, c.passwordSet ? std::optional<std::string>("pelto") : std::nullopt);
  EXPECT_EQ(run.exitStatus, 64);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_TRUE(run.standardError.starts_with("qx40-read: ")) << run.standardError;
  EXPECT_NE(run.standardError.find(c.complaint), std::string::npos) << run.standardError;
  EXPECT_TRUE(run.standardError.ends_with(" (see 'qx40-read --help')\n")) << run.standardError;
  // With the line end required above, exactly one line end means that the whole message is a
  // single line.
  EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
      << run.standardError;
  // An argument in the wrong place may be a password, and standard error often ends up in a log,
  // so the message must not repeat it.
  if (c.unrepeated != nullptr) {
    EXPECT_EQ(run.standardError.find(c.unrepeated), std::string::npos) << run.standardError;
  }
}

// The wait cases sit just outside the range of 1 to 86400: 0 and 86401. EmptyStandardInput relies
// on read() passing an empty input by default, and NoPassword is the one case that leaves the
// variable unset.
const UsageCase kUsageCases[] = {
    {"NoAddress", {"--format", "csv"}, "ADDRESS is missing"},
    {"ThirdArgument",
     {"127.0.0.1", "9696", "s3cret"},
     "the 3rd argument that is not an option was not expected",
     true,
     "s3cret"},
    {"FourthArgumentAfterTheEndOfOptions",
     {"--", "127.0.0.1", "9696", "-x", "s3cret"},
     "the 3rd argument",
     true,
     "s3cret"},
    {"PasswordOption",
     {"--password", "s3cret", "127.0.0.1"},
     "never given on the command line",
     true,
     "s3cret"},
    {"PasswordOptionWithEquals", {"127.0.0.1", "-p=s3cret"}, "never given", true, "s3cret"},
    {"UnknownOptionWithValue",
     {"--pasword=s3cret", "127.0.0.1"},
     "unknown option '--pasword'",
     true,
     "s3cret"},
    {"UnknownFormat", {"--format", "xml", "127.0.0.1"}, "not 'xml'"},
    {"FormatWithoutValue", {"127.0.0.1", "--format"}, "--format needs a value"},
    {"FlagWithValue",
     {"--password-stdin=s3cret", "127.0.0.1"},
     "--password-stdin takes no value",
     true,
     "s3cret"},
    {"ZeroWait", {"--wait", "0", "127.0.0.1"}, "--wait wants a whole number from 1 to 86400"},
    {"WaitPastADay", {"--wait=86401", "127.0.0.1"}, "not '86401'"},
    {"FractionalWait", {"--wait=1.5", "127.0.0.1"}, "not '1.5'"},
    {"UnknownOption", {"-x", "127.0.0.1"}, "unknown option '-x'"},
    {"NoPassword", {"127.0.0.1"}, "set QX40_PASSWORD or use --password-stdin", false},
    {"EmptyStandardInput", {"--password-stdin", "127.0.0.1"}, "no password line"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ReadUsageTest, testing::ValuesIn(kUsageCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadTest, HelpPrintsTheUsageText) {
  // Run without a password, which shows that help does not ask for one.
  const FinishedRun run = read({"--help"}, std::nullopt);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, kUsage);
  EXPECT_EQ(run.standardError, "");
}

#if !defined(_WIN32)
// /dev/full is a Linux device on which every write fails for lack of space; Windows has no such
// path.
class ReadFullOutputTest : public ReadTest, public testing::WithParamInterface<const char *> {};

TEST_P(ReadFullOutputTest, ExitsWith74AndSaysWhyWhenStandardOutputIsFull) {
  // Started directly and not through read(), because standard output has to go to the device.
  // Standard error goes to a file, so the message can still be read.
  testsupport::ChildProcess child(QX40_READ_PATH, {GetParam()}, "/dev/full",
                                  scratch_.path() / "stderr.txt");
  EXPECT_EQ(child.waitForExit(testsupport::kProcessWait), 74);
  const std::string errors = scratch_.read("stderr.txt");
  EXPECT_TRUE(errors.starts_with("qx40-read: cannot write the ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(HelpAndVersion, ReadFullOutputTest,
                         testing::Values("--help", "--version"));
#endif

// The first capture group of every match, as a set, so order and repeats do not count when two
// texts are compared. The iterator refers to both arguments without copying them; temporaries in a
// call last until it returns.
std::set<std::string> matches(const std::string &text, const std::regex &pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

// The package tests hold the page's options to --help; these are the rest that must agree.
TEST(ReadManPage, NamesTheExitStatusesAndDefaultsOfTheHelpText) {
  std::ifstream in(QX40_READ_MAN_PAGE);
  std::stringstream page;
  page << in.rdbuf();
  // Roff writes a hyphen as "\-".
  const std::string man = std::regex_replace(page.str(), std::regex(R"(\\-)"), "-");

  // Runs from the heading to the end of the page. If the heading is missing, substr() throws and
  // the test fails.
  const std::string exitSection = man.substr(man.find(".SH EXIT STATUS"));
  // The help text lists a status as two spaces, the number and two spaces, the page as ".B 64" on
  // a line of its own; both give "64".
  const auto helpStatuses = matches(kUsage, std::regex(R"(\n  (\d+)  )"));
  // Without this, a pattern that matched nothing in either text would compare two empty sets and
  // pass.
  EXPECT_TRUE(helpStatuses.contains("64"));
  EXPECT_EQ(matches(exitSection, std::regex(R"(\.B (\d+)\n)")), helpStatuses);
  // Found anywhere in either text is enough; this does not compare what the two say about them.
  for (const std::string text :
       {"QX40_PASSWORD", "ADDRESS", "PORT", "9696", "(default 90)", "table", "csv", "json"}) {
    EXPECT_NE(man.find(text), std::string::npos) << text;
    EXPECT_NE(kUsage.find(text), std::string::npos) << text;
  }
}

TEST_F(ReadTest, VersionIsTheProjectVersion) {
  const FinishedRun run = read({"--version"}, std::nullopt);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, std::string("qx40-read ") + qx40::kVersion + "\n");
}

// A document with names that test every format's quoting, and only two of its 32 inputs.
const std::string kOddDocument = "<DigitalInput1>\n"
                                 "  <Name>Door, \"front\"\n"
                                 "B\xC3\xBCro \xFF</Name>\n"
                                 "  <Value>1</Value>\n"
                                 "  <Count>7</Count>\n"
                                 "</DigitalInput1>\n"
                                 "<AnalogInput2>\n"
                                 "  <Name>Tank\ttwo</Name>\n"
                                 "  <Value>4.2</Value>\n"
                                 "  <Measure>m\xC2\xB3</Measure>\n"
                                 "</AnalogInput2>\n";

// The rows expected for kOddDocument: all empty but the two inputs it contains. `repaired` tells
// whether the byte FF, which is never valid UTF-8, is expected as the replacement character EF BF
// BD or unchanged.
std::vector<Row> oddRows(bool repaired) {
  std::vector<Row> expected = emptyRows();
  // The document breaks the name with a bare LF, but the expected name has CR LF, in the
  // unrepaired form as well.
  expected[0] = {"digital", "1",
                 repaired ? "Door, \"front\"\r\nB\xC3\xBCro \xEF\xBF\xBD"
                          : "Door, \"front\"\r\nB\xC3\xBCro \xFF",
                 "1", "7"};
  // The 16 digital rows take indexes 0 to 15, so analog input 2 is at 16 + 1 = 17.
  expected[17] = {"analog", "2", "Tank\ttwo", "4.2", "m\xC2\xB3"};
  return expected;
}

// Derives from ReadBackTest because the rows are read back by Python, and so is skipped under
// Wine.
class ReadOddNamesTest : public ReadBackTest, public testing::WithParamInterface<const char *> {};

TEST_P(ReadOddNamesTest, KeepEveryValueWholeAndEveryRowInPlace) {
  const testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(kOddDocument)), testsupport::close()});
  const std::string format = GetParam();
  const FinishedRun run = read({"--format", format, "127.0.0.1", std::to_string(server.port())});
  // Must stop here on a failure: there would be no output worth parsing, and the message from the
  // program says more than the parser's.
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  // CSV keeps the reply's bytes; JSON and the table show them as the window does.
  EXPECT_EQ(rows(format, run.standardOutput), oddRows(format != "csv"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadOddNamesTest, testing::Values("json", "csv", "table"));

TEST_F(ReadTest, TableShowsALineBreakInANameOnTheInputsOwnRow) {
  const testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(kOddDocument)), testsupport::close()});
  const FinishedRun run = read({"127.0.0.1", std::to_string(server.port())});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  // The name takes 23 columns: 13 for the quoted part, 4 for the written-out "\r\n", 4 for the
  // word after it, a space and the replacement character. It is 26 bytes long, so padding by bytes
  // would put the header's "value" three columns too far right. Input 2 has no texts, and its row
  // ends at the number without trailing spaces.
  const std::string expectedStart =
      "group         n  name                     value  count/measure\n"
      "digital       1  Door, \"front\"\\r\\nB\xC3\xBCro \xEF\xBF\xBD  1      7\n"
      "digital       2\n";
  EXPECT_TRUE(run.standardOutput.starts_with(expectedStart)) << run.standardOutput;
  // The last input is absent from the document too, yet its row is still printed.
  EXPECT_TRUE(run.standardOutput.ends_with("\ntemperature   8\n")) << run.standardOutput;
}

TEST_F(ReadBackTest, MarkerAloneGivesEveryRowEmpty) {
  const testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply("<DigitalInput1>")), testsupport::close()});
  // The opening tag alone is enough for the reply to count as a status document: the run succeeds,
  // and missing inputs become empty rows instead of an error.
  const FinishedRun run = read({"--format", "json", "127.0.0.1", std::to_string(server.port())});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(rows("json", run.standardOutput), emptyRows());
}

// The options as main() reads them, with the program's name first.
std::optional<int> readOptions(std::vector<std::string> arguments, reader::ReadOptions &options,
                               std::string &errors) {
  // Inserted before the pointers are taken, since inserting moves the strings; after this the
  // vector stays unchanged, so the pointers in argv remain valid during the call.
  arguments.insert(arguments.begin(), "qx40-read");
  std::vector<const char *> argv;
  for (const auto &argument : arguments) {
    argv.push_back(argument.c_str());
  }
  std::ostringstream out, err;
  // No value means that the options were accepted and the program can go on; a value is the exit
  // status to end with.
  const auto status =
      reader::readReadOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
  errors = err.str();
  return status;
}

TEST(ReadOptions, DefaultsAreTheWindowsAndOptionsGoAnywhere) {
  std::string errors;
  reader::ReadOptions defaults;
  EXPECT_EQ(readOptions({"192.0.2.40"}, defaults, errors), std::nullopt) << errors;
  EXPECT_EQ(defaults.address, "192.0.2.40");
  EXPECT_EQ(defaults.port, "9696");
  EXPECT_EQ(defaults.dataWait, device::kDataWait);
  EXPECT_EQ(defaults.format, reader::OutputFormat::table);
  EXPECT_FALSE(defaults.passwordFromStdin);

  // Options stand before, between and after the two positional arguments, in both the "=" and the
  // separate form. The empty string is an argument in its own right and becomes the port, so the
  // default 9696 is not put in its place.
  const std::vector<std::string> given{"host",     "--wait=5", "",
                                       "--format", "json",     "--password-stdin"};
  reader::ReadOptions options;
  EXPECT_EQ(readOptions(given, options, errors), std::nullopt) << errors;
  EXPECT_EQ(options.address, "host");
  EXPECT_EQ(options.port, ""); // taken as typed, like an empty port box
  EXPECT_EQ(options.dataWait, 5s);
  EXPECT_EQ(options.format, reader::OutputFormat::json);
  EXPECT_TRUE(options.passwordFromStdin);
}

TEST(ReadOptions, DoubleDashEndsTheOptionsAndTheLastOfARepeatedOptionCounts) {
  std::string errors;
  reader::ReadOptions options;
  // The wait is first 3 and then 4, and 4 remains. After "--" even "--host" and "-1" are taken as
  // address and port.
  EXPECT_EQ(readOptions({"--wait", "3", "--wait=4", "--", "--host", "-1"}, options, errors),
            std::nullopt)
      << errors;
  EXPECT_EQ(options.address, "--host");
  EXPECT_EQ(options.port, "-1");
  EXPECT_EQ(options.dataWait, 4s);
  // Here "--format=csv" follows "--", so it is a third positional argument and not an option. Only
  // the status and the message are checked, as `options` still holds values from the call above.
  EXPECT_EQ(readOptions({"--", "host", "9696", "--format=csv"}, options, errors),
            command_line::kUsageError);
  EXPECT_NE(errors.find("the 3rd argument"), std::string::npos) << errors;
}

TEST(ReadModule, ReadingsThatCannotBeWrittenExitWith74) {
  const testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument())),
       testsupport::close()});
  reader::ReadOptions options;
  options.address = "127.0.0.1";
  options.port = std::to_string(server.port());
  options.dataWait = 5s;
  std::ostringstream out;
  // A stream with badbit set refuses every write, so the exchange with the server succeeds and
  // only the output fails. Calling readModule() in this process makes that possible without a full
  // device, so it is tested on Windows too.
  out.setstate(std::ios::badbit);
  std::ostringstream err;
  EXPECT_EQ(reader::readModule(options, "pelto", out, err), reader::kOutputFailed);
  EXPECT_EQ(err.str(), "qx40-read: cannot write the readings\n");
}

} // namespace
