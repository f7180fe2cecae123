// qx40-mqtt as a service runs it: simulated modules, Debian's mosquitto, and a test client
// that watches what reaches the broker.
#include "device/request_url.h"
#include "device/status_exchange.h"
#include "scripted_server.h"
#include "sim_process.h"
#include "site_fixture.h"
#include "substrings.h"

#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace mqtt_test {
namespace {

using nlohmann::json;

// The bridge publishes its own state here, and the broker does so in its place when the bridge is
// killed.
const std::string kBridgeAvailability = "qx40/bridge/availability";

// Port 0 lets the system choose a free port, which the tests then ask the simulator for.
// --exit-after ends a simulator that outlives its test.
std::vector<std::string> simArguments(std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"--port", "0", "--exit-after", "120"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Later messages overwrite earlier ones, so each topic ends up with its newest payload.
std::map<std::string, std::string> byTopic(const std::vector<ReceivedMessage> &messages) {
  std::map<std::string, std::string> result;
  for (const ReceivedMessage &message : messages) {
    result[message.topic] = message.payload;
  }
  return result;
}

// A module entry with the hub's settings of the module and two of its inputs.
std::string moduleWithHubSettings(std::string_view name, unsigned short port) {
  return "  " + std::string(name) + ":\n    address: 127.0.0.1\n    port: " + std::to_string(port) +
         "\n    password_env: " + std::string(kPasswordVariable) +
         "\n    interval: 1s\n    name: Boiler room\n    suggested_area: Basement\n"
         "    inputs:\n      digital_2: {name: Back entrance, device_class: door}\n"
         "      analog_3: {unit: V, device_class: voltage}\n";
}

// A condition: every retained topic of `module` emptied, the last message on each empty.
TopicWatcher::Condition everyTopicCleared(std::string module) {
  // The module's name is captured by copy because the condition is used after this function has
  // returned.
  return [module](const std::vector<ReceivedMessage> &messages) {
    std::set<std::string> empty;
    for (const ReceivedMessage &message : messages) {
      // A module's topics come in two shapes: qx40/m2/state and
      // homeassistant/sensor/qx40_m2/analog_1/config. The slashes on both sides keep m1 from
      // matching m10.
      if (message.topic.find("/" + module + "/") != std::string::npos ||
          message.topic.find("/qx40_" + module + "/") != std::string::npos) {
        // In MQTT an empty retained payload removes what the broker keeps for the topic. A filled
        // message that comes later takes the topic out of the set again, so the order of the
        // messages matters.
        if (message.payload.empty()) {
          empty.insert(message.topic);
        } else {
          empty.erase(message.topic);
        }
      }
    }
    return empty.size() == 54; // 51 configurations, the state, availability and diagnostics
  };
}

// Runs the bridge twice with the same file and compares the configurations byte by byte, since a
// hub should see no difference after a restart.
TEST(BridgeSite, OnePollAnnouncesTheModuleWithItsHubSettingsAndARestartTheSameBytes) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments());
  // The watcher subscribes before the bridge starts, so it sees the session from its first
  // message.
  TopicWatcher watcher(broker.port(), {"homeassistant/#", "qx40/#"});
  const auto config =
      writeBridgeConfig(dir, "bridge.yml", moduleWithHubSettings("m1", sim.port()), broker.port());
  const std::string online = "qx40/m1/availability";
  std::map<std::string, std::string> first;
  {
    BridgeProcess bridge(dir, config);
    // Each message of the session is delivered in order: the named configurations come before
    // the availability that follows the first readings.
    ASSERT_TRUE(watcher.waitUntil(atLeast(1, online, "online"), kEventWait)) << bridge.log();
    // Diagnostics are read further down, and the availability does not show that they have
    // arrived.
    ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/diagnostics"), kEventWait));
    first = byTopic(configurations(watcher.messages(), "m1"));
    EXPECT_EQ(bridge.stop(), 0) << bridge.log();
  }
  // The 51 configurations must have 51 different unique ids but one and the same device block; a
  // set of the blocks shrinks to one entry only when they are equal throughout. That one block is
  // what joins the inputs into a single device in the hub.
  ASSERT_EQ(first.size(), 51u);
  std::set<std::string> ids;
  std::set<json> devices;
  for (const auto &[topic, payload] : first) {
    const json document = json::parse(payload);
    ids.insert(document.at("unique_id").get<std::string>());
    devices.insert(document.at("device"));
  }
  EXPECT_EQ(ids.size(), 51u);
  ASSERT_EQ(devices.size(), 1u);
  const json device = *devices.begin();
  EXPECT_EQ(device.at("name"), "Boiler room");
  EXPECT_EQ(device.at("suggested_area"), "Basement");
  EXPECT_EQ(device.at("configuration_url"), "http://127.0.0.1:" + std::to_string(sim.port()) + "/");
  // A topic that was never published makes at() throw, which fails the test.
  const auto config_of = [&](std::string_view component, std::string_view object) {
    return json::parse(first.at("homeassistant/" + std::string(component) + "/qx40_m1/" +
                                std::string(object) + "/config"));
  };
  // digital_1 has no entry in the configuration and takes the name the module reports; digital_2
  // has one, and it wins.
  EXPECT_EQ(config_of("binary_sensor", "digital_1").at("name"), "Front Door");
  EXPECT_EQ(config_of("binary_sensor", "digital_2").at("name"), "Back entrance");
  EXPECT_EQ(config_of("binary_sensor", "digital_2").at("device_class"), "door");
  EXPECT_EQ(config_of("binary_sensor", "digital_15").at("name"), "R&D"); // the module's R&amp;D
  EXPECT_EQ(config_of("sensor", "analog_3").at("unit_of_measurement"), "V");

  const auto newest = byTopic(watcher.messages());
  // Index 14 is digital_15. The state keeps the name as the module sent it, whereas the
  // configuration above carries it decoded.
  EXPECT_EQ(json::parse(newest.at("qx40/m1/state")).at("digital")[14].at("name"), "R&amp;D");
  const json diagnostics = json::parse(newest.at("qx40/m1/diagnostics"));
  EXPECT_EQ(diagnostics.at("outcome"), "readings");
  EXPECT_TRUE(diagnostics.at("last_read").get<std::string>().ends_with("+00:00"));
  EXPECT_TRUE(diagnostics.at("duration_ms").is_number());
  const json connectivity =
      json::parse(newest.at("homeassistant/binary_sensor/qx40_bridge/connectivity/config"));
  EXPECT_EQ(connectivity.at("device_class"), "connectivity");

  // Marks where the first run's messages end. The comparison starts from here, so it cannot pass
  // on the configurations of the run before.
  const std::size_t seen = watcher.messages().size();
  BridgeProcess again(dir, config);
  // The first online came from the earlier bridge, so it takes a second to show that this one has
  // polled.
  ASSERT_TRUE(watcher.waitUntil(atLeast(2, online, "online"), kEventWait)) << again.log();
  const auto messages = watcher.messages();
  EXPECT_EQ(
      byTopic(configurations({messages.begin() + static_cast<long>(seen), messages.end()}, "m1")),
      first);

  // As `mosquitto_sub --retained-only` shows them to a hub that subscribes now.
  TopicWatcher late(broker.port(), {"homeassistant/+/qx40_m1/#"});
  ASSERT_TRUE(late.waitUntil(configurationsAtLeast(51), kEventWait));
  EXPECT_EQ(byTopic(configurations(late.messages())), first);
}

// qx40-read --format json's value text as the number the state carries, or null.
json asNumber(const json &text) {
  // Text that is no JSON, and JSON that is no number, such as true, both become null; "21.5"
  // becomes 21.5.
  try {
    const json number = json::parse(text.get<std::string>());
    return number.is_number() ? number : json(nullptr);
  } catch (const json::parse_error &) {
    return nullptr;
  }
}

// The bridge and qx40-read have to see the same document to be comparable, but the simulator
// changes its own each time. One document is therefore fetched first and then served unchanged to
// both.
TEST(BridgeSite, TheStateHoldsWhatQx40ReadPrintsForTheSameDocumentHostileNamesIncluded) {
  std::string document;
  {
    // The simulator is needed for one request only and ends with this block.
    testsupport::SimProcess hostile(simArguments({"--hostile-names"}));
    device::ReplyLines lines;
    ASSERT_TRUE(device::getStatusDocument(
        device::requestUrl("127.0.0.1", std::to_string(hostile.port()), "pelto"), lines));
    document = std::string(device::replyText(lines));
  }
  // The deadline lies 10 s beyond the wait for the bridge, which leaves time for qx40-read to ask
  // as well.
  const testsupport::ScriptedServer module({testsupport::send(testsupport::httpReply(document))},
                                           {.deadline = kEventWait + 10s});
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"qx40/+/state"});
  BridgeProcess bridge(
      dir, writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", module.port()), broker.port()));
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/state"), kEventWait)) << bridge.log();
  // The subscription covers state topics alone and one module is configured, so the first message
  // is its state.
  const json state = json::parse(watcher.messages().front().payload);

  const auto read = testsupport::runToEnd(
      QX40_READ_PATH, {"--format", "json", "127.0.0.1", std::to_string(module.port())},
      {"QX40_PASSWORD=pelto"}, "", dir.path());
  ASSERT_EQ(read.exitStatus, 0) << read.standardError;
  const json printed = json::parse(read.standardOutput);

  EXPECT_EQ(state.at("outcome"), "readings");
  ASSERT_EQ(state.at("digital").size(), 16u);
  ASSERT_EQ(state.at("analog").size(), 8u);
  ASSERT_EQ(state.at("temperature").size(), 8u);
  // The two programs name one field differently: for a digital input, qx40-read's value is the
  // state here. Numbers go through asNumber, since qx40-read prints them as text; names and
  // measures are compared as they stand.
  for (const std::string group : {"digital", "analog", "temperature"}) {
    for (std::size_t i = 0; i < state.at(group).size(); ++i) {
      const json &ours = state.at(group)[i];
      const json &theirs = printed.at(group)[i];
      EXPECT_EQ(ours.at("name"), theirs.at("name")) << group << i;
      if (group == "digital") {
        EXPECT_EQ(ours.at("state"), asNumber(theirs.at("value"))) << group << i;
        EXPECT_EQ(ours.at("count"), asNumber(theirs.at("count"))) << group << i;
      } else {
        EXPECT_EQ(ours.at("value"), asNumber(theirs.at("value"))) << group << i;
      }
      if (group == "analog") {
        EXPECT_EQ(ours.at("measure"), theirs.at("measure")) << group << i;
      }
    }
  }
  EXPECT_EQ(state.at("digital")[0].at("name"), "Door \"A\"");
  // EF BF BD is U+FFFD, the replacement character. JSON text has to be valid UTF-8, so a byte that
  // is not cannot be passed on as it came.
  EXPECT_EQ(state.at("digital")[3].at("name"), "Caf\xEF\xBF\xBD");
}

// moduleEntry polls once a second by default, and the limits below are built on that.
TEST(BridgeSite, ChangesArriveWithinTheIntervalAndAStoppedModuleGoesOfflineAfterThreePolls) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments()); // every document differs from the one before
  TopicWatcher watcher(broker.port(), {"qx40/#"});
  BridgeProcess bridge(
      dir, writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()), broker.port()));
  // Four states give three gaps to measure.
  ASSERT_TRUE(watcher.waitUntil(atLeast(4, "qx40/m1/state"), kEventWait)) << bridge.log();
  std::vector<std::chrono::steady_clock::time_point> times;
  for (const ReceivedMessage &message : watcher.messages()) {
    if (message.topic == "qx40/m1/state") {
      times.push_back(message.at);
    }
  }
  // Gaps are taken between neighbours, by the time each message reached the watcher.
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_LE(times[i] - times[i - 1], 2s) << "state " << i; // the interval plus 1 s
  }

  // Taken before the stop, so that an offline caused by it cannot carry an earlier time.
  const auto stopped = std::chrono::steady_clock::now();
  sim.stop();
  // Not the offline of the start, before the first readings.
  const auto offlineSinceStopped = [stopped](const ReceivedMessage &message) {
    return message.topic == "qx40/m1/availability" && message.payload == "offline" &&
           message.at >= stopped;
  };
  ASSERT_TRUE(watcher.waitUntil(
      [&](const std::vector<ReceivedMessage> &messages) {
        return std::ranges::any_of(messages, offlineSinceStopped);
      },
      kEventWait))
      << bridge.log();
  const auto messages = watcher.messages();
  const auto offline = std::ranges::find_if(messages, offlineSinceStopped);
  // Three failed polls at 1 s intervals span two intervals, so offline cannot come much before 2 s
  // even if the first poll fails at once; 100 ms are allowed for timing.
  EXPECT_GE(offline->at - stopped, 1900ms); // not on the first lost reply
  // One line per change, not one per failed poll.
  EXPECT_EQ(testsupport::occurrences(bridge.log(), "module m1: offline (unreachable)"), 1)
      << bridge.log();
  EXPECT_EQ(testsupport::occurrences(bridge.log(), "module m1: online"), 1) << bridge.log();
}

// Two modules share a bridge, and one of them accepts requests without answering in time. The
// other's states must keep their pace.
TEST(BridgeSite, AStalledModuleDelaysNoOther) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess healthy(simArguments());
  testsupport::SimProcess stalled(simArguments({"--stall"}));
  TopicWatcher watcher(broker.port(), {"qx40/#"});
  BridgeProcess bridge(dir, writeBridgeConfig(dir, "bridge.yml",
                                              moduleEntry("healthy", healthy.port()) +
                                                  moduleEntry("stalled", stalled.port()),
                                              broker.port()));
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/stalled/availability", "offline"), kEventWait))
      << bridge.log();
  // Counts what has arrived so far and asks for three more, so that the measured gaps include some
  // from the time after the stalled module was reported offline.
  const std::size_t before = onTopicsFrom(watcher.messages(), "qx40/healthy/state").size();
  ASSERT_TRUE(watcher.waitUntil(atLeast(before + 3, "qx40/healthy/state"), kEventWait));
  std::vector<std::chrono::steady_clock::time_point> times;
  for (const ReceivedMessage &message : onTopicsFrom(watcher.messages(), "qx40/healthy/state")) {
    times.push_back(message.at);
  }
  // Checks the healthy module's whole run, including its time before the offline message.
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_LE(times[i] - times[i - 1], 2s) << "state " << i; // its own interval plus 1 s
  }
}

// SIGKILL leaves the bridge no chance to say goodbye, so an offline message after it must come
// from the will that the broker holds for the connection.
TEST(BridgeSite, AKilledBridgeGoesOfflineByTheBrokersWillWithinOneAndAHalfKeepalives) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments());
  TopicWatcher watcher(broker.port(), {kBridgeAvailability});
  BridgeProcess bridge(
      dir, writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()), broker.port()));
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait));
  bridge.kill();
  // 7500 ms is one and a half times a keepalive of 5 s, the time after which an MQTT broker gives
  // up a silent client. A closed socket may let it act sooner.
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "offline"), 7500ms));
  // A client that connects after the death must learn of it too. The retained flag is set on a
  // message that the broker delivers from its store to a new subscription.
  TopicWatcher late(broker.port(), {kBridgeAvailability});
  ASSERT_TRUE(late.waitUntil(atLeast(1, kBridgeAvailability), kEventWait));
  EXPECT_EQ(late.messages().front().payload, "offline");
  EXPECT_TRUE(late.messages().front().retained);
}

// A hub that starts announces itself on homeassistant/status, and the bridge answers by sending
// its messages again.
TEST(BridgeSite, TheHubsBirthMessageRepublishesEverythingWithinFiveSeconds) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments());
  TopicWatcher watcher(broker.port(), {"homeassistant/#", "qx40/m1/availability"});
  // With a poll each minute, no regular state falls into the 5 s allowed below.
  BridgeProcess bridge(dir, writeBridgeConfig(dir, "bridge.yml",
                                              moduleEntry("m1", sim.port(), "1m"), broker.port()));
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/availability", "online"), kEventWait))
      << bridge.log();
  // Subscribes after the first poll, so its first message is the stored state and a second one has
  // to be new.
  TopicWatcher states(broker.port(), {"qx40/m1/state"});
  ASSERT_TRUE(states.waitUntil(atLeast(1, "qx40/m1/state"), kEventWait)); // the retained one
  // The count includes configurations that belong to no module, so the wait asks for 51 more
  // instead of a fixed total.
  const std::size_t announced = configurations(watcher.messages()).size();
  watcher.publish("homeassistant/status", "online");
  EXPECT_TRUE(watcher.waitUntil(configurationsAtLeast(announced + 51), 5s)) << bridge.log();
  // A minute's interval: only the republishing sends the state again so soon.
  EXPECT_TRUE(states.waitUntil(atLeast(2, "qx40/m1/state"), 5s)) << bridge.log();
  // Conditions look at all messages since the subscription: the online from the start is the
  // first, this one the second.
  EXPECT_TRUE(watcher.waitUntil(atLeast(2, "qx40/m1/availability", "online"), 5s));
}

// Reloads twice in one bridge: first with a file that cannot be parsed, then with one that drops
// m2 and renames m1.
TEST(BridgeSite, AReloadWithoutAModuleLeavesNothingOfItAndABrokenFileKeepsTheOldOne) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments({"--modules", "2"}), 2);
  // The wildcard takes in topics under any prefix, so a leftover shows wherever it is.
  TopicWatcher watcher(broker.port(), {"#"});
  const std::string both = moduleEntry("m1", sim.port(1)) + moduleEntry("m2", sim.port(2));
  const auto config = writeBridgeConfig(dir, "bridge.yml", both, broker.port());
  BridgeProcess bridge(dir, config);
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m2/availability", "online"), kEventWait))
      << bridge.log();
  // By now m2 has messages at the broker for the removal to clear.
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m2/diagnostics"), kEventWait));

  // The bracket is never closed, so the file is no valid YAML.
  dir.write("bridge.yml", "modules: [broken\n");
  bridge.signal(SIGHUP);
  ASSERT_TRUE(bridge.waitForLog("reload failed", 1, kEventWait)) << bridge.log();
  // Counted after the failure was logged: one more state of m2 then shows that the old
  // configuration is still being polled.
  const std::size_t statesBefore = onTopicsFrom(watcher.messages(), "qx40/m2/state").size();
  ASSERT_TRUE(watcher.waitUntil(atLeast(statesBefore + 1, "qx40/m2/state"), kEventWait));

  // m2 removed, and m1 given a name for the hub: announced again under it.
  std::string renamed = moduleEntry("m1", sim.port(1));
  // The entry is a flow map on one line, so the new key goes in before its last brace: interval:
  // 1s, name: Renamed}.
  renamed.insert(renamed.rfind('}'), ", name: Renamed");
  writeBridgeConfig(dir, "bridge.yml", renamed, broker.port());
  bridge.signal(SIGHUP);
  ASSERT_TRUE(bridge.waitForLog("module m2: removed", 1, kEventWait)) << bridge.log();
  // The log line tells that m2 is gone from the bridge; the emptied topics show that the broker
  // has forgotten it too.
  ASSERT_TRUE(watcher.waitUntil(everyTopicCleared("m2"), kEventWait)) << bridge.log();
  // The check of digital_1 below relies on this configuration being published after that one, so
  // its arrival with the new name means that digital_1 has been renamed as well.
  const std::string lastConfig = "homeassistant/sensor/qx40_m1/read_duration/config";
  ASSERT_TRUE(watcher.waitUntil(
      [&](const std::vector<ReceivedMessage> &messages) {
        return std::ranges::any_of(messages, [&](const ReceivedMessage &message) {
          return message.topic == lastConfig &&
                 message.payload.find("\"Renamed\"") != std::string::npos;
        });
      },
      kEventWait))
      << bridge.log();
  const auto newest = watcher.newest();
  EXPECT_EQ(json::parse(newest.at("homeassistant/binary_sensor/qx40_m1/digital_1/config"))
                .at("device")
                .at("name"),
            "Renamed");
  // The list is compared as text, so its spacing counts.
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, "qx40/bridge/modules", R"(["m1"])"), kEventWait));

  // A cleared topic has nothing retained and does not reach a new client, so m2 must not appear in
  // any topic here. The wait for the configurations of m1 makes sure that the loop has something
  // to look at.
  TopicWatcher late(broker.port(), {"#"});
  ASSERT_TRUE(late.waitUntil(configurationsAtLeast(51, "m1"), kEventWait));
  for (const auto &[topic, payload] : late.newest()) {
    EXPECT_EQ(topic.find("m2"), std::string::npos) << topic;
  }
}

// The module does answer, but never with readings. The hub still gets the entities, so that they
// exist before the password is put right.
TEST(BridgeSite, AModuleThatNeverAnsweredIsAnnouncedOfflineWithFallbackNamesAndSaysWhy) {
  // A page with a LoginKey element in place of a status document is what the bridge reports as a
  // refused password.
  const testsupport::ScriptedServer refusing(
      {testsupport::send(testsupport::httpReply("<html><LoginKey></html>"))},
      {.deadline = kEventWait + 10s});
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  TopicWatcher watcher(broker.port(), {"homeassistant/#", "qx40/#"});
  BridgeProcess bridge(
      dir, writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", refusing.port()), broker.port()));
  // Configurations arrive although no poll has brought any names.
  ASSERT_TRUE(watcher.waitUntil(configurationsAtLeast(51, "m1"), kEventWait)) << bridge.log();
  // A first poll that ran out of time under load says "unreachable" first.
  ASSERT_TRUE(watcher.waitUntil(
      [](const std::vector<ReceivedMessage> &messages) {
        return std::ranges::any_of(messages, [](const ReceivedMessage &message) {
          return message.topic == "qx40/m1/diagnostics" &&
                 message.payload.find("\"password refused\"") != std::string::npos;
        });
      },
      kEventWait))
      << bridge.log();
  // QoS 0 diagnostics can overtake the QoS 1 availability on its way to the watcher.
  ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/availability", "offline"), kEventWait));
  const auto newest = byTopic(watcher.messages());
  EXPECT_EQ(newest.at("qx40/m1/availability"), "offline");
  // Without readings or configured names, the name is made from the kind of input and its number.
  EXPECT_EQ(
      json::parse(newest.at("homeassistant/binary_sensor/qx40_m1/digital_3/config")).at("name"),
      "Digital input 3");
  EXPECT_EQ(json::parse(newest.at("homeassistant/sensor/qx40_m1/analog_8/config")).at("name"),
            "Analog input 8");
  const json diagnostics = json::parse(newest.at("qx40/m1/diagnostics"));
  EXPECT_EQ(diagnostics.at("outcome"), "password refused");
  // No poll has succeeded, so there is no time to give, and no state topic is created with
  // invented values.
  EXPECT_TRUE(diagnostics.at("last_read").is_null());
  EXPECT_FALSE(newest.contains("qx40/m1/state"));
}

// Two runs over the same broker: the first has m1 and m2 and stops cleanly, the second starts from
// a file that lists m1 alone.
TEST(BridgeSite, AModuleRemovedWhileStoppedLeavesNothingAndACleanStopLeavesNothingOnline) {
  const testsupport::ScratchDir dir;
  const BrokerProcess broker;
  testsupport::SimProcess sim(simArguments({"--modules", "2"}), 2);
  TopicWatcher watcher(broker.port(), {"#"});
  const auto config = writeBridgeConfig(
      dir, "bridge.yml", moduleEntry("m1", sim.port(1)) + moduleEntry("m2", sim.port(2)),
      broker.port());
  {
    BridgeProcess bridge(dir, config);
    ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/availability", "online"), kEventWait));
    ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m2/availability", "online"), kEventWait));
    // m2 has to be fully published before the stop, or the second run would have less to clear.
    ASSERT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m2/diagnostics"), kEventWait));
    EXPECT_EQ(bridge.stop(), 0) << bridge.log();
  }
  {
    // Subscribes after the bridge has ended, so what arrives is what the broker retained.
    TopicWatcher stopped(broker.port(), {"qx40/#"});
    // Each topic is awaited by name first. Otherwise the loop over the availability topics could
    // pass because nothing had arrived yet.
    for (const std::string &topic :
         {kBridgeAvailability, std::string("qx40/m1/availability"),
          std::string("qx40/m2/availability"), std::string("qx40/bridge/modules")}) {
      ASSERT_TRUE(stopped.waitUntil(atLeast(1, topic), kEventWait)) << topic;
    }
    for (const auto &[topic, payload] : stopped.newest()) {
      if (topic.ends_with("/availability")) {
        EXPECT_EQ(payload, "offline") << topic;
      }
    }
    // The list of modules outlasts the stop. The parentheses keep the preprocessor from splitting
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(json::parse(stopped.newest().at("qx40/bridge/modules")), (json{"m1", "m2"}));
  }

  // Rewrites the file that config names, so the second bridge starts with the same arguments.
  writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port(1)), broker.port());
  BridgeProcess bridge(dir, config);
  // This process has never had m2 in its configuration, so it can learn of it only from what the
  // earlier run left behind.
  ASSERT_TRUE(watcher.waitUntil(everyTopicCleared("m2"), kEventWait)) << bridge.log();
  // Reported once, although m2 has dozens of topics to clear.
  EXPECT_EQ(testsupport::occurrences(bridge.log(), "module m2: no longer configured"), 1)
      << bridge.log();
  // As a hub would see it when connecting now: m1 online, and no trace of m2.
  TopicWatcher late(broker.port(), {"#"});
  ASSERT_TRUE(late.waitUntil(atLeast(1, "qx40/m1/availability", "online"), kEventWait));
  ASSERT_TRUE(late.waitUntil(atLeast(1, "qx40/bridge/modules"), kEventWait));
  for (const auto &[topic, payload] : late.newest()) {
    EXPECT_EQ(topic.find("m2"), std::string::npos) << topic;
  }
  // The list has been replaced too, so a further start would not look for m2 again.
  EXPECT_EQ(json::parse(late.newest().at("qx40/bridge/modules")), (json{"m1"}));
}

// Ends the broker under a running bridge and starts an empty one in its place.
TEST(BridgeSite, ALostBrokerIsFollowedByAReconnectAndEverythingAgain) {
  const testsupport::ScratchDir dir;
  // An optional lets the test destroy the broker and build another within one scope.
  std::optional<BrokerProcess> broker(std::in_place);
  // Kept apart because the broker cannot be asked once it is gone, and the second has to listen
  // where the bridge's configuration points.
  const unsigned short port = broker->port();
  testsupport::SimProcess sim(simArguments());
  BridgeProcess bridge(dir,
                       writeBridgeConfig(dir, "bridge.yml", moduleEntry("m1", sim.port()), port));
  {
    // This watcher closes its connection before the broker ends; it is there to show that the
    // first session was complete.
    TopicWatcher watcher(port, {"homeassistant/#"});
    ASSERT_TRUE(watcher.waitUntil(configurationsAtLeast(48), kEventWait)) << bridge.log();
  }
  broker.reset();
  // Starting the new broker only after this line makes sure that the bridge noticed the loss.
  ASSERT_TRUE(bridge.waitForLog("lost the broker", 1, kEventWait)) << bridge.log();
  broker.emplace(BrokerOptions{.port = port}); // nothing retained survives it
  // Whether a message reaches this watcher live or from the broker's store, it was published after
  // the reconnect.
  TopicWatcher watcher(port, {"homeassistant/#", "qx40/#"});
  EXPECT_TRUE(watcher.waitUntil(configurationsAtLeast(48), kEventWait)) << bridge.log();
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, kBridgeAvailability, "online"), kEventWait));
  EXPECT_TRUE(watcher.waitUntil(atLeast(1, "qx40/m1/state"), kEventWait));
  // One connection for each broker: the bridge must not drop and repeat either of them.
  EXPECT_EQ(testsupport::occurrences(bridge.log(), "connected to the broker"), 2) << bridge.log();
}

} // namespace
} // namespace mqtt_test
