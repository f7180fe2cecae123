#pragma once

#include "mqtt/availability_judge.h"
#include "mqtt/bridge_config.h"
#include "mqtt/broker_link.h"
#include "mqtt/discovery_messages.h"
#include "mqtt/host_lookup.h"
#include "mqtt/module_poller.h"
#include "mqtt/topic_names.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace mqtt {

struct BridgeTimings {
  // An unchanged state is published again after this.
  std::chrono::milliseconds stateRefresh{60000};
  Backoff backoff{};
};

// The whole bridge on one io_context: every module polled at its interval, its discovery
// configurations, state, availability and diagnostics kept on the broker, and everything
// published again after each (re)connect and whenever the hub says it is back. Every module is
// announced from the start, offline and with the fallback names until it answers. The modules
// announced are listed in a retained index: a module in the index read back at a connection
// that is no longer configured has its topics cleared.
class Bridge {
public:
  Bridge(asio::io_context &io, const BridgeConfig &config, std::string version,
         process::LogLine log, BridgeTimings timings = {}, ResolveName resolve = systemResolve);
  ~Bridge();
  Bridge(const Bridge &) = delete;
  Bridge &operator=(const Bridge &) = delete;

  // Takes the modules of a configuration loaded again: a removed module's topics are cleared,
  // an added one is polled and announced, and every module's name is looked up again. The broker
  // settings stay those of the start.
  void reload(const BridgeConfig &config);
  // Stops polling, publishes every module and then the bridge offline, and ends the session.
  void stop();

private:
  struct Module {
    BridgeModule settings;
    AvailabilityJudge judge;
    EntityLabels labels; // as last announced: empty, the fallback names, until the first readings
    std::string state;   // the newest state, empty before the first readings
    std::chrono::steady_clock::time_point statePublished;
    std::optional<std::chrono::system_clock::time_point> lastRead;
    std::optional<device::CommandOutcome> lastOutcome;
    device::PassedLimit lastPassed = device::PassedLimit::none; // logged once while it lasts
    std::string diagnostics; // the newest diagnostics, empty before the first poll
    std::chrono::steady_clock::time_point diagnosticsPublished;
    std::unique_ptr<ModulePoller> poller; // last: it goes first
  };

  void startPolling(const std::string &name, Module &module, std::chrono::milliseconds delay);
  void onPoll(const std::string &name, Module &module, device::CommandOutcome outcome,
              const device::ReplyLines &lines, std::chrono::milliseconds took,
              device::PassedLimit passed);
  void updateDiagnostics(const std::string &name, Module &module, device::CommandOutcome outcome,
                         std::chrono::milliseconds took);
  void onConnected();
  void onMessage(const std::string &topic, const std::string &payload);
  void clearUnconfigured(const std::string &index);
  void republishAll();
  void republishSome();
  void publishIndex();
  void publishDiscovery(const std::string &name, const Module &module);
  void publishState(const std::string &name, Module &module);
  void publishAvailability(const std::string &name, const Module &module);
  void publishDiagnostics(const std::string &name, Module &module);
  void clearModule(const std::string &name);
  void publish(const std::string &topic, std::string_view payload, int qos);

  asio::io_context &io_;
  const BridgeTopics topics_;
  const std::string version_;
  const process::LogLine log_;
  const BridgeTimings timings_;
  const BrokerSettings broker_; // as the session was started with
  HostLookup lookup_;           // before the modules, whose pollers ask it
  std::map<std::string, Module, std::less<>> modules_;
  std::set<std::string, std::less<>> toClear_; // removed while the broker was away
  std::deque<std::string> republishQueue_;
  asio::steady_timer republishTimer_;
  bool connected_ = false;
  bool indexRead_ = false;           // the session's first index, the retained one, has come
  std::unique_ptr<BrokerLink> link_; // last: its events reach a complete bridge
};

} // namespace mqtt
