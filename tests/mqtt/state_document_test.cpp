// The state document: valid JSON whatever the module's texts, numbers only where the module
// wrote numbers.
#include "mqtt/state_document.h"
#include "readings/reading_extraction.h"
#include "status_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(StateDocument, EveryGroupInOrderWithNumbersAsTheModuleWroteThem) {
  const json state =
      json::parse(mqtt::stateDocument(readings::readInputs(testsupport::statusDocument())));
  // Fatal, because the lines below index into the arrays, and operator[] on a const json does not
  // check the range.
  ASSERT_EQ(state.at("digital").size(), 16u);
  ASSERT_EQ(state.at("analog").size(), 8u);
  ASSERT_EQ(state.at("temperature").size(), 8u);
  EXPECT_EQ(state.at("outcome"), "readings");
  // State and count are compared with numbers, so a value written as the string "0" would fail.
  EXPECT_EQ(state.at("digital")[0], (json{{"name", "Door 1"}, {"state", 0}, {"count", 12}}));
  EXPECT_TRUE(state.at("digital")[0].at("count").is_number_integer());
  EXPECT_TRUE(state.at("analog")[0].at("value").is_number());
  EXPECT_TRUE(state.at("analog")[0].contains("measure"));
  EXPECT_FALSE(state.at("temperature")[0].contains("measure"));
}

TEST(StateDocument, HostileTextsStayValidJsonAndValuesThatAreNoNumbersAreNull) {
  // One digital input whose name holds every kind of byte that needs care, and values that
  // read as no number of their kind.
  std::string document = testsupport::statusDocument();
  // Changes the first occurrence only, which is in the first input. A failing ASSERT inside leaves
  // just the lambda, not the test.
  const auto replace = [&](std::string_view from, std::string_view to) {
    const std::size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    document.replace(at, from.size(), to);
  };
  // The literal is broken after each hex escape that a letter from a to f follows, as the letter
  // would be read as part of the escape. The name holds a quote, a backslash, a tab, two control
  // characters, the byte FF, which is never valid in UTF-8, and a valid two-byte character.
  replace("Door 1", "a\"b\\c\td\x01"
                    "e\x7f"
                    "f\xff"
                    "g\xc3\xa9");
  replace("<Count>12", "<Count>-1");
  const json state = json::parse(mqtt::stateDocument(readings::readInputs(document)));
  // Only FF is changed, into the replacement character. Everything else comes back from the parser
  // as it was put in.
  EXPECT_EQ(state.at("digital")[0].at("name"), "a\"b\\c\td\x01"
                                               "e\x7f"
                                               "f\xEF\xBF\xBD"
                                               "g\xc3\xa9");
  // -1 is no count, and it gives null instead of a negative number or a missing key.
  EXPECT_TRUE(state.at("digital")[0].at("count").is_null());

  // With no inputs the groups are still there as empty arrays, so a template that reads them finds
  // the key.
  const json none = json::parse(mqtt::stateDocument({}));
  EXPECT_EQ(none, (json{{"digital", json::array()},
                        {"analog", json::array()},
                        {"temperature", json::array()},
                        {"outcome", "readings"}}));
}

TEST(DiagnosticsDocument, TheLastReadInUtcTheOutcomeByNameAndTheDuration) {
  using namespace std::chrono;
  // 2027-01-03 22:48:23 UTC, and a moment before the turn of a year.
  const system_clock::time_point read = sys_days{year{2027} / 1 / 3} + 22h + 48min + 23s + 900ms;
  // One second before midnight in UTC: a time zone ahead of UTC would already show 2027.
  const system_clock::time_point lateInYear = sys_days{year{2026} / 12 / 31} + 23h + 59min + 59s;
  // The documents are compared as text, so the order of the keys and the missing spaces count too.
  // The 900 ms of the first time are cut off, not rounded, and leave second 23. Without a last
  // read the key stays, with null as its value.
  const std::vector<std::pair<std::string, std::string>> cases{
      {mqtt::diagnosticsDocument(read, device::CommandOutcome::readingsReceived, 12ms),
       R"({"last_read":"2027-01-03T22:48:23+00:00","outcome":"readings","duration_ms":12})"},
      {mqtt::diagnosticsDocument(lateInYear, device::CommandOutcome::exchangeFailed, 1000ms),
       R"({"last_read":"2026-12-31T23:59:59+00:00","outcome":"unreachable","duration_ms":1000})"},
      {mqtt::diagnosticsDocument(std::nullopt, device::CommandOutcome::passwordRefused, 0ms),
       R"({"last_read":null,"outcome":"password refused","duration_ms":0})"},
  };
  for (const auto &[made, expected] : cases) {
    EXPECT_EQ(made, expected);
  }
}

} // namespace
