#pragma once

#include "bridge_process.h"
#include "broker_process.h"
#include "scratch_dir.h"
#include "topic_watcher.h"
#include "waits.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace mqtt_test {

using namespace std::chrono_literals;

// How long a test waits for anything the bridge or the broker does.
inline constexpr std::chrono::milliseconds kEventWait = testsupport::kLongWait;

// Discovery configurations among the messages.
std::vector<ReceivedMessage> configurations(const std::vector<ReceivedMessage> &messages,
                                            std::string_view module = "");
// A condition: at least `count` messages on `topic` with `payload` (any payload when empty).
TopicWatcher::Condition atLeast(std::size_t count, std::string topic, std::string payload = "");
// A condition: at least `count` discovery configurations of `module`.
TopicWatcher::Condition configurationsAtLeast(std::size_t count, std::string module = "");

// A configuration file in `dir` for modules (entries of moduleEntry) and the broker on
// 127.0.0.1:port, with `mqttExtra` lines (each "  key: value\n") in its mqtt block.
std::filesystem::path writeBridgeConfig(const testsupport::ScratchDir &dir, std::string_view file,
                                        const std::string &modules, unsigned short brokerPort,
                                        const std::string &mqttExtra = "");

} // namespace mqtt_test
