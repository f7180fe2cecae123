// A module whose reply would fill the bridge's memory: its poll fails once the reply goes past a
// limit, and the bridge stays small.
#include "oversized_replies.h"
#include "process_memory.h"
#include "site_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mqtt_test {
namespace {

// A condition: diagnostics of `module` that say its last poll reached nothing.
TopicWatcher::Condition pollFailed(std::string module) {
  return [topic = "qx40/" + module + "/diagnostics"](const std::vector<ReceivedMessage> &messages) {
    return std::ranges::any_of(messages, [&topic](const ReceivedMessage &message) {
      return message.topic == topic && !message.payload.empty() &&
             nlohmann::json::parse(message.payload).at("outcome") == "unreachable";
    });
  };
}

TEST(BridgeLimits, AnEndlessHeaderLineAndAHugeBodyFailTheirPollsAndTakeNoMemory) {
  const testsupport::ServerOptions options{.deadline = kEventWait + 10s};
  const testsupport::ScriptedServer endlessHeader(testsupport::endlessHeaderLineScript(), options);
  const testsupport::ScriptedServer hugeBody(testsupport::hugeBodyScript(), options);
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"qx40/+/diagnostics"});
  BridgeProcess bridge(dir, writeBridgeConfig(dir, "bridge.yml",
                                              moduleEntry("header", endlessHeader.port()) +
                                                  moduleEntry("body", hugeBody.port()),
                                              broker.port()));
  EXPECT_TRUE(watcher.waitUntil(pollFailed("header"), kEventWait)) << bridge.log();
  EXPECT_TRUE(watcher.waitUntil(pollFailed("body"), kEventWait)) << bridge.log();
  EXPECT_TRUE(bridge.waitForLog(
      "module header: poll failed, the reply went past the head limit of 65536 bytes\n", 1,
      kEventWait))
      << bridge.log();
  EXPECT_TRUE(bridge.waitForLog(
      "module body: poll failed, the reply went past body_size_limit (1048576 bytes)\n", 1,
      kEventWait))
      << bridge.log();
  EXPECT_LT(testsupport::peakResidentKiB(bridge.pid()), testsupport::kOversizedReplyPeakKiB);
}

} // namespace
} // namespace mqtt_test
