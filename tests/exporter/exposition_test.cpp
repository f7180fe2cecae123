// The probe's and the exporter's own metrics, byte for byte and as promtool judges them.
#include "device/command_outcome.h"
#include "exporter/exporter_metrics.h"
#include "exporter/probe_exposition.h"
#include "readings/input_groups.h"
#include "readings/reading_extraction.h"
#include "running_exporter.h"
#include "scripted_server.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using device::CommandOutcome;
using namespace std::chrono_literals;

// Finds a group by its key in the program's own table. The readings built here keep its address,
// so a reference into that table is returned and not a copy. An unknown key throws, which makes a
// misspelt one fail the test at once.
const readings::InputGroup &group(std::string_view key) {
  for (const readings::InputGroup &each : readings::inputGroups()) {
    if (each.key == key) {
      return each;
    }
  }
  throw std::logic_error("no such group");
}

// One input from each group, with only the digital name left to the caller. The two texts are
// state and count for a digital input, value and measure for an analog one, and a value with an
// empty second text for a temperature.
std::vector<readings::InputReading> threeInputs(std::string_view digitalName) {
  return {
      {&group("digital"), 1, digitalName, {"1", "1207"}},
      {&group("analog"), 2, "Line Pressure", {"2.35", "bar"}},
      {&group("temperature"), 8, "Boiler", {"-4.5", {}}},
  };
}

// The part of the exposition that comes with every outcome. The duration is passed as text, so a
// test states how the number has to be written and does not repeat a conversion of its own.
std::string head(std::string_view outcome, int success, std::string_view duration) {
  std::string text = "# HELP qx40_probe_success Whether the module gave its readings (1) or not "
                     "(0).\n# TYPE qx40_probe_success gauge\nqx40_probe_success ";
  text += std::to_string(success);
  text += "\n# HELP qx40_probe_duration_seconds How long the probe's exchange with the module "
          "took.\n# TYPE qx40_probe_duration_seconds gauge\nqx40_probe_duration_seconds ";
  text += duration;
  text += "\n# HELP qx40_probe_outcome What the exchange with the module came to: 1 for the "
          "outcome that happened, 0 for the others.\n# TYPE qx40_probe_outcome gauge\n";
  // All four outcomes are listed in a fixed order, and the one equal to the argument gets 1. A
  // label that matches none would give four zeros and fail the comparison.
  for (const std::string_view each :
       {"readings", "password_refused", "unreachable", "unrecognised"}) {
    text += "qx40_probe_outcome{outcome=\"" + std::string(each) + "\"} " +
            (each == outcome ? "1" : "0") + "\n";
  }
  return text;
}

// What threeInputs("Pump A") has to give after the head. The digital input yields two samples, its
// state 1 and its count 1207, and the measure label appears on the analog input alone. Samples are
// grouped by metric and not by input.
const std::string kReadingsBody =
    "# HELP qx40_probe_unparsed_values How many of the module's values were not decimal "
    "numbers; those inputs have no value sample.\n"
    "# TYPE qx40_probe_unparsed_values gauge\n"
    "qx40_probe_unparsed_values 0\n"
    "# HELP qx40_input_info An input's name, and an analog input's measure; always 1.\n"
    "# TYPE qx40_input_info gauge\n"
    "qx40_input_info{group=\"digital\",input=\"1\",name=\"Pump A\"} 1\n"
    "qx40_input_info{group=\"analog\",input=\"2\",name=\"Line Pressure\",measure=\"bar\"} 1\n"
    "qx40_input_info{group=\"temperature\",input=\"8\",name=\"Boiler\"} 1\n"
    "# HELP qx40_digital_input_state A digital input's state, 0 or 1.\n"
    "# TYPE qx40_digital_input_state gauge\n"
    "qx40_digital_input_state{input=\"1\"} 1\n"
    "# HELP qx40_digital_input_count_total A digital input's count, as the module reports it.\n"
    "# TYPE qx40_digital_input_count_total counter\n"
    "qx40_digital_input_count_total{input=\"1\"} 1207\n"
    "# HELP qx40_analog_input_value An analog input's value, in the measure that "
    "qx40_input_info gives.\n"
    "# TYPE qx40_analog_input_value gauge\n"
    "qx40_analog_input_value{input=\"2\"} 2.35\n"
    "# HELP qx40_temperature_celsius A temperature input's value, in degrees Celsius.\n"
    "# TYPE qx40_temperature_celsius gauge\n"
    "qx40_temperature_celsius{input=\"8\"} -4.5\n";

TEST(ProbeExposition, ReadingsByteForByte) {
  const auto inputs = threeInputs("Pump A");
  const std::string text =
      exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 1250ms);
  // The 1250 ms have to come out as 1.25 seconds, without trailing zeros.
  EXPECT_EQ(text, head("readings", 1, "1.25") + kReadingsBody);
  const auto verdict = exporter_test::promtoolCheck(text);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
  EXPECT_EQ(verdict.output, "");
}

// A failed module has no inputs, whatever the caller passes.
TEST(ProbeExposition, EveryFailedOutcomeByteForByte) {
  const auto inputs = threeInputs("Pump A");
  // The labels are not simply the names of the enumerators: exchangeFailed, for one, is published
  // as "unreachable". Dashboards and alerts depend on these strings.
  for (const auto &[outcome, label] :
       {std::pair{CommandOutcome::passwordRefused, "password_refused"},
        std::pair{CommandOutcome::exchangeFailed, "unreachable"},
        std::pair{CommandOutcome::replyUnrecognised, "unrecognised"}}) {
    SCOPED_TRACE(label);
    const std::string text = exporter::probeExposition(outcome, inputs, 40ms);
    // Equal to the head alone, although three inputs were passed in. The 40 ms become 0.04.
    EXPECT_EQ(text, head(label, 0, "0.04"));
    const auto verdict = exporter_test::promtoolCheck(text);
    EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
    EXPECT_EQ(verdict.output, "");
  }
}

TEST(ProbeExposition, HostileNamesAreRepairedAndEscaped) {
  // Quotes, backslashes and newlines are escaped as the exposition format requires, while a
  // carriage return passes through. Bytes that are not UTF-8 become U+FFFD one by one: FF cannot
  // occur in UTF-8 and C3 lacks its second byte, so the fourth name ends in two replacements.
  const struct {
    std::string_view name;
    std::string_view label;
  } cases[] = {
      {"Door \"A\"", "Door \\\"A\\\""},
      {"C:\\pumps\\", "C:\\\\pumps\\\\"},
      {"two\r\nlines\n", "two\r\\nlines\\n"},
      {"Pump\xFF\xC3", "Pump\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate, byte by byte
      {"", ""},
  };
  for (const auto &each : cases) {
    // Prints the name with its unprintable bytes escaped, so a failure message stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(each.name)));
    const auto inputs = threeInputs(each.name);
    const std::string text =
        exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 1250ms);
    // The expected text differs from the usual body in this one label, so a name that disturbed
    // any other line would be noticed.
    std::string expected = kReadingsBody;
    const std::string plain = "name=\"Pump A\"";
    expected.replace(expected.find(plain), plain.size(),
                     "name=\"" + std::string(each.label) + "\"");
    EXPECT_EQ(text, head("readings", 1, "1.25") + expected);
    const auto verdict = exporter_test::promtoolCheck(text);
    EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
    EXPECT_EQ(verdict.output, "");
  }
}

// Not a number, or not a state or a count: no sample, the info stays, and the count says so.
TEST(ProbeExposition, ValuesThatAreNotDecimalNumbersGiveNoSample) {
  // The count is of values, not of inputs. Input a has two bad ones, as 2 is no state and -1 no
  // count; b has 1e3; c, d, e and f have one each, among them a leading space and an empty text.
  // That makes 2 + 1 + 4 = 7. The "21." of g is accepted.
  const std::vector<readings::InputReading> inputs{
      {&group("digital"), 1, "a", {"2", "-1"}},     {&group("digital"), 2, "b", {"0", "1e3"}},
      {&group("analog"), 1, "c", {"n/a", ""}},      {&group("analog"), 2, "d", {" 1", "V"}},
      {&group("temperature"), 1, "e", {"", {}}},    {&group("temperature"), 2, "f", {"inf", {}}},
      {&group("temperature"), 3, "g", {"21.", {}}},
  };
  const std::string text = exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 0ms);
  // A family without a single sample loses its HELP and TYPE lines too, so neither the analog
  // values nor the digital counts appear. Input b keeps its state 0 although its count was
  // rejected, and "21." is written as 21.
  const std::string expected =
      head("readings", 1, "0") +
      "# HELP qx40_probe_unparsed_values How many of the module's values were not decimal "
      "numbers; those inputs have no value sample.\n"
      "# TYPE qx40_probe_unparsed_values gauge\n"
      "qx40_probe_unparsed_values 7\n"
      "# HELP qx40_input_info An input's name, and an analog input's measure; always 1.\n"
      "# TYPE qx40_input_info gauge\n"
      "qx40_input_info{group=\"digital\",input=\"1\",name=\"a\"} 1\n"
      "qx40_input_info{group=\"digital\",input=\"2\",name=\"b\"} 1\n"
      "qx40_input_info{group=\"analog\",input=\"1\",name=\"c\",measure=\"\"} 1\n"
      "qx40_input_info{group=\"analog\",input=\"2\",name=\"d\",measure=\"V\"} 1\n"
      "qx40_input_info{group=\"temperature\",input=\"1\",name=\"e\"} 1\n"
      "qx40_input_info{group=\"temperature\",input=\"2\",name=\"f\"} 1\n"
      "qx40_input_info{group=\"temperature\",input=\"3\",name=\"g\"} 1\n"
      "# HELP qx40_digital_input_state A digital input's state, 0 or 1.\n"
      "# TYPE qx40_digital_input_state gauge\n"
      "qx40_digital_input_state{input=\"2\"} 0\n"
      "# HELP qx40_temperature_celsius A temperature input's value, in degrees Celsius.\n"
      "# TYPE qx40_temperature_celsius gauge\n"
      "qx40_temperature_celsius{input=\"3\"} 21\n";
  EXPECT_EQ(text, expected);
  const auto verdict = exporter_test::promtoolCheck(text);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
}

// A decimal comma locale changes neither what is read nor what is written.
TEST(ProbeExposition, TheLocaleChangesNothing) {
  const auto inputs = threeInputs("Pump A");
  const std::string before =
      exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 1250ms);
  // Copied into a string, because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all provides it";
  // Sets the C++ global locale as well as the C one, since conversions through streams and through
  // the C library take their decimal sign from different places.
  std::locale::global(std::locale("de_DE.UTF-8"));
  const std::string under =
      exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 1250ms);
  // The order matters: making the classic locale global also sets the C locale to "C", so the
  // previous C locale has to be restored after it. Without both calls, later tests in this process
  // would run under the German locale.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(under, before);
  // Under a decimal comma this value would read 2,35. The check also rules out that both texts are
  // equal but wrong.
  EXPECT_NE(under.find("qx40_analog_input_value{input=\"2\"} 2.35\n"), std::string::npos);
}

// Every input of the realistic document, as the probe writes it.
TEST(ProbeExposition, TheWholeDocumentPassesPromtool) {
  // The same document the scripted module serves goes through line splitting, text assembly and
  // extraction before it is written out, so this covers the steps together and not only the
  // writing.
  const device::ReplyLines lines = device::bodyLines(testsupport::statusDocument());
  const auto inputs = readings::readInputs(device::replyText(lines));
  const std::string text =
      exporter::probeExposition(CommandOutcome::readingsReceived, inputs, 12ms);
  // No value of the document may be lost on the way: each one has to be accepted as a number.
  EXPECT_NE(text.find("qx40_probe_unparsed_values 0\n"), std::string::npos);
  EXPECT_NE(text.find("qx40_input_info{group=\"analog\",input=\"1\",name=\"Tank Level\","
                      "measure=\"mA\"} 1\n"),
            std::string::npos);
  EXPECT_NE(text.find("qx40_digital_input_count_total{input=\"4\"} 1207\n"), std::string::npos);
  const auto verdict = exporter_test::promtoolCheck(text);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
  EXPECT_EQ(verdict.output, "");
}

TEST(ExporterExposition, OwnMetricsByteForByte) {
  // Two probes with readings and one failed exchange give the counters 2, 0, 1 and 0 in the
  // expected text. Outcomes that have not occurred are written as zeros.
  exporter::ProbeCounts counts;
  counts.count(CommandOutcome::readingsReceived);
  counts.count(CommandOutcome::readingsReceived);
  counts.count(CommandOutcome::exchangeFailed);
  // A failed reload together with the time of an earlier success: the gauge shows 0 while the
  // timestamp keeps the last good load, 1500 ms after the epoch, written as 1.5.
  const exporter::ReloadState reload{false, std::chrono::system_clock::time_point(1500ms)};
  // Figures that test the writing of numbers. The start time needs twelve significant digits, and
  // the byte sizes have to appear in full, so rounding to six digits or switching to an exponent
  // would show.
  const exporter::ProcessFigures process{.cpuSeconds = 1.5,
                                         .residentBytes = 8388608,
                                         .openDescriptors = 9,
                                         .startTimeSeconds = 1797800000.25,
                                         .virtualBytes = 104857600,
                                         .maxDescriptors = 1024};
  exporter::TurnedAwayCounts turnedAway;
  // One request that came too slowly is published under the reason "request_deadline". The other
  // reason stays at 0.
  turnedAway.count(exporter::TurnedAway::slowRequest);
  const std::string text =
      exporter::exporterExposition("1.2.3", counts, turnedAway, reload, process);
  EXPECT_EQ(text,
            "# HELP qx40_exporter_build_info The exporter's version, as a label; always 1.\n"
            "# TYPE qx40_exporter_build_info gauge\n"
            "qx40_exporter_build_info{version=\"1.2.3\"} 1\n"
            "# HELP qx40_exporter_probes_total Probes served, by their outcome.\n"
            "# TYPE qx40_exporter_probes_total counter\n"
            "qx40_exporter_probes_total{outcome=\"readings\"} 2\n"
            "qx40_exporter_probes_total{outcome=\"password_refused\"} 0\n"
            "qx40_exporter_probes_total{outcome=\"unreachable\"} 1\n"
            "qx40_exporter_probes_total{outcome=\"unrecognised\"} 0\n"
            "# HELP qx40_exporter_connections_turned_away_total Connections refused or closed "
            "unserved: over the connection limit, or with no complete request in time.\n"
            "# TYPE qx40_exporter_connections_turned_away_total counter\n"
            "qx40_exporter_connections_turned_away_total{reason=\"connection_limit\"} 0\n"
            "qx40_exporter_connections_turned_away_total{reason=\"request_deadline\"} 1\n"
            "# HELP qx40_exporter_config_last_reload_successful Whether the last load of the "
            "configuration file succeeded (1) or not (0).\n"
            "# TYPE qx40_exporter_config_last_reload_successful gauge\n"
            "qx40_exporter_config_last_reload_successful 0\n"
            "# HELP qx40_exporter_config_last_reload_success_timestamp_seconds When the "
            "configuration file last loaded, in seconds since the Unix epoch.\n"
            "# TYPE qx40_exporter_config_last_reload_success_timestamp_seconds gauge\n"
            "qx40_exporter_config_last_reload_success_timestamp_seconds 1.5\n"
            "# HELP process_cpu_seconds_total Total user and system CPU time spent in seconds.\n"
            "# TYPE process_cpu_seconds_total counter\n"
            "process_cpu_seconds_total 1.5\n"
            "# HELP process_max_fds Maximum number of open file descriptors.\n"
            "# TYPE process_max_fds gauge\n"
            "process_max_fds 1024\n"
            "# HELP process_open_fds Number of open file descriptors.\n"
            "# TYPE process_open_fds gauge\n"
            "process_open_fds 9\n"
            "# HELP process_resident_memory_bytes Resident memory size in bytes.\n"
            "# TYPE process_resident_memory_bytes gauge\n"
            "process_resident_memory_bytes 8388608\n"
            "# HELP process_start_time_seconds Start time of the process since unix epoch in "
            "seconds.\n"
            "# TYPE process_start_time_seconds gauge\n"
            "process_start_time_seconds 1797800000.25\n"
            "# HELP process_virtual_memory_bytes Virtual memory size in bytes.\n"
            "# TYPE process_virtual_memory_bytes gauge\n"
            "process_virtual_memory_bytes 104857600\n");
  const auto verdict = exporter_test::promtoolCheck(text);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
  EXPECT_EQ(verdict.output, "");
}

// The command name may hold spaces and parentheses; the fields after it are counted.
TEST(ProcessFigures, ReadFromTheStatLine) {
  // The name itself contains ") ", so the fields can be counted only from the last closing
  // parenthesis. Splitting the whole line at spaces, or stopping at the first parenthesis, would
  // shift each later field.
  const std::string stat = "4242 (qx40 (x) y) S 1 4242 4242 0 -1 4194560 800 0 0 0 "
                           "150 50 0 0 20 0 9 0 12000 104857600 2048 18446744073709551615\n";
  // The arguments after the line are the clock ticks per second, the page size and the boot time
  // in seconds since the epoch.
  const auto figures = exporter::figuresFromStat(stat, 100, 4096, 1797000000);
  ASSERT_TRUE(figures);
  // User and system time are 150 and 50 ticks: 200 / 100 = 2 seconds.
  EXPECT_EQ(figures->cpuSeconds, 2.0);
  // The process started 12000 ticks after boot, which is 120 seconds, and these are added to the
  // boot time.
  EXPECT_EQ(figures->startTimeSeconds, 1797000120.0);
  // Resident memory is given in pages, 2048 of them, and so has to be multiplied by the page size,
  // unlike the virtual size in the next check.
  EXPECT_EQ(figures->residentBytes, 2048.0 * 4096);
  EXPECT_EQ(figures->virtualBytes, 104857600.0) << "in bytes already";
  // A line that ends before the needed fields gives no figures at all, and not a set filled up
  // with zeros.
  EXPECT_FALSE(exporter::figuresFromStat("4242 (cut short) S 1 2", 100, 4096, 0));

  // The same reading from the real /proc. The values are not known beforehand, so the checks are
  // bounds that hold for a running process, such as at least the three standard descriptors being
  // open.
  const auto own = exporter::readProcessFigures();
  ASSERT_TRUE(own) << "/proc is there on Linux";
  EXPECT_GT(own->residentBytes, 0);
  EXPECT_GE(own->openDescriptors, 3);
  EXPECT_GT(own->virtualBytes, own->residentBytes);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The published maximum is the soft limit, the one that applies when the process opens a
  // descriptor, and not the hard one.
  EXPECT_EQ(own->maxDescriptors, static_cast<double>(limit.rlim_cur));
}

} // namespace
