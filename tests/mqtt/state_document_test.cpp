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
  ASSERT_EQ(state.at("digital").size(), 16u);
  ASSERT_EQ(state.at("analog").size(), 8u);
  ASSERT_EQ(state.at("temperature").size(), 8u);
  EXPECT_EQ(state.at("outcome"), "readings");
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
  const auto replace = [&](std::string_view from, std::string_view to) {
    const std::size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    document.replace(at, from.size(), to);
  };
  replace("Door 1", "a\"b\\c\td\x01"
                    "e\x7f"
                    "f\xff"
                    "g\xc3\xa9");
  replace("<Count>12", "<Count>-1");
  const json state = json::parse(mqtt::stateDocument(readings::readInputs(document)));
  EXPECT_EQ(state.at("digital")[0].at("name"), "a\"b\\c\td\x01"
                                               "e\x7f"
                                               "f\xEF\xBF\xBD"
                                               "g\xc3\xa9");
  EXPECT_TRUE(state.at("digital")[0].at("count").is_null());

  const json none = json::parse(mqtt::stateDocument({}));
  EXPECT_EQ(none, (json{{"digital", json::array()},
                        {"analog", json::array()},
                        {"temperature", json::array()},
                        {"outcome", "readings"}}));
}

} // namespace
