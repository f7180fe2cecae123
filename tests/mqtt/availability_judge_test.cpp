// A module's availability from the outcomes of its polls.
#include "mqtt/availability_judge.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using device::CommandOutcome;
using mqtt::Availability;

// Both lists need the same length, since the loop uses the index of a poll to look up its change.
// An empty optional means that the poll brings nothing new to publish.
struct Case {
  const char *what;
  std::vector<CommandOutcome> polls;
  std::vector<std::optional<Availability>> changes; // after each poll
};

TEST(AvailabilityJudge, OnlineAtOnceOfflineAfterThreeFailuresOrARefusedPassword) {
  constexpr auto readings = CommandOutcome::readingsReceived;
  constexpr auto failed = CommandOutcome::exchangeFailed;
  constexpr auto refused = CommandOutcome::passwordRefused;
  constexpr auto unrecognised = CommandOutcome::replyUnrecognised;
  constexpr auto online = Availability::online;
  constexpr auto offline = Availability::offline;
  const std::vector<Case> cases{
      {"first readings", {readings, readings}, {online, std::nullopt}},
      {"one lost reply changes nothing",
       {readings, failed, readings, failed, failed, readings},
       {online, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"three failures in a row",
       {readings, failed, unrecognised, failed, failed},
       {online, std::nullopt, std::nullopt, offline, std::nullopt}},
      {"never reached", {failed, failed, failed}, {std::nullopt, std::nullopt, offline}},
      {"a refused password at once", {readings, refused, readings}, {online, offline, online}},
  };
  // Each case gets a fresh judge, so no failures carry over. In "three failures in a row" polls 2
  // to 4 fail, an unrecognised reply counting like a failed exchange; poll 4 gives offline and
  // poll 5 nothing, being offline already. In "one lost reply" the readings at poll 3 restart the
  // count, so polls 4 and 5 make only two.
  for (const Case &c : cases) {
    mqtt::AvailabilityJudge judge;
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      EXPECT_EQ(judge.afterPoll(c.polls[i]), c.changes[i]) << c.what << ", poll " << i + 1;
    }
  }
}

} // namespace
