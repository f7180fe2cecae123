/*
 * Polls the configured modules and keeps their discovery, state, availability and diagnostics as
 * retained messages at an MQTT broker. Poll results enter at onPoll, which updates the module's
 * record and publishes what changed; broker events enter at onConnected and onMessage, which can
 * send everything again from those records. Messages pass through publish(), which drops them
 * while there is no connection, so the records and toClear_ must hold whatever a later session
 * needs. reload() changes the set of modules in place, and stop() announces them offline before
 * closing the link.
 */
#include "mqtt/bridge.h"

#include "mqtt/state_document.h"
#include "readings/reading_extraction.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace mqtt {
namespace {

// Modules republished together, and the pause between such batches: 500 modules a second, so a
// site's 51 configurations per module go out within seconds without piling up in the client's
// queue.
constexpr std::size_t kRepublishBatch = 10;
constexpr std::chrono::milliseconds kRepublishPause{20};

// Compares what a poll depends on. The hub settings are left to reload(), which checks them for
// discovery. A new setting that affects polling must be added here, or a reload would leave the
// old poller running.
bool sameSettings(const BridgeModule &a, const BridgeModule &b) {
  return a.link.address == b.link.address && a.link.port == b.link.port &&
         a.link.password == b.link.password && a.link.timeout == b.link.timeout &&
         a.link.bodySizeLimit == b.link.bodySizeLimit && a.interval == b.interval;
}

// Module `index` of `count` polls first this far into its interval, so that a site's polls are
// spread over the interval rather than all due at once.
std::chrono::milliseconds spreadDelay(std::size_t index, std::size_t count,
                                      std::chrono::milliseconds interval) {
  // Multiplies before dividing to keep the precision: with 4 modules and 10 s the delays are 0,
  // 2.5, 5 and 7.5 s. The max avoids a division by zero.
  return interval * static_cast<long>(index) / static_cast<long>(std::max<std::size_t>(count, 1));
}

} // namespace

Bridge::Bridge(asio::io_context &io, const BridgeConfig &config, std::string version,
               process::LogLine log, BridgeTimings timings, ResolveName resolve)
    : io_(io), topics_(config.broker.topicPrefix, config.broker.discoveryPrefix),
      version_(std::move(version)), log_(std::move(log)), timings_(timings), broker_(config.broker),
      lookup_(io, std::move(resolve)), republishTimer_(io) {
  std::size_t index = 0;
  for (const auto &[name, settings] : config.modules) {
    const auto at = modules_.try_emplace(name).first;
    at->second.settings = settings;
    // Passes the key stored in modules_, not the loop's `name`, because the poller's callback
    // keeps a reference to it and `config` may not live as long.
    startPolling(at->first, at->second,
                 spreadDelay(index++, config.modules.size(), settings.interval));
  }
  // Created after the modules are in place, so its handlers find modules_ filled.
  link_ = std::make_unique<BrokerLink>(
      io_, config.broker, topics_.bridgeAvailability(),
      std::vector<std::string>{topics_.hubStatus(), topics_.bridgeIndex()},
      LinkEvents{[this] { onConnected(); }, [this] { connected_ = false; },
                 [this](std::string topic, std::string payload) { onMessage(topic, payload); }},
      log_, timings_.backoff);
}

Bridge::~Bridge() = default;

void Bridge::startPolling(const std::string &name, Module &module,
                          std::chrono::milliseconds delay) {
  // Ends the old poller first; a plain assignment would build the new one while the old still
  // existed.
  module.poller.reset();
  // The callback refers to the map's own key and value, so modules_ must keep its elements where
  // they are. The poller belongs to the module and goes with it when the entry is erased.
  module.poller = std::make_unique<ModulePoller>(
      io_, module.settings, delay,
      [this, &name, &module](device::CommandOutcome outcome, const device::ReplyLines &lines,
                             std::chrono::milliseconds took, device::PassedLimit passed) {
        onPoll(name, module, outcome, lines, took, passed);
      },
      lookup_);
}

// Applies a new configuration without disturbing modules that stay the same: removals first, then
// additions and changes, then the index of names.
void Bridge::reload(const BridgeConfig &config) {
  // broker_ keeps the settings from the start, so the notice comes at each reload for as long as
  // they differ.
  if (!(config.broker == broker_)) {
    log_("the mqtt block changed: it takes effect at the next start");
  }
  lookup_.forgetAll();
  for (auto at = modules_.begin(); at != modules_.end();) {
    if (config.modules.contains(at->first)) {
      ++at;
      continue;
    }
    log_("module " + at->first + ": removed");
    // Copied because erase destroys the key. The topics are cleared after the erase, when the
    // module's poller is gone.
    const std::string name = at->first;
    at = modules_.erase(at);
    clearModule(name);
  }
  std::size_t index = 0;
  for (const auto &[name, settings] : config.modules) {
    const auto delay = spreadDelay(index++, config.modules.size(), settings.interval);
    const auto [at, added] = modules_.try_emplace(name);
    Module &module = at->second;
    if (added) {
      log_("module " + name + ": added");
      // A module removed and added back while disconnected must not have its topics cleared at the
      // next connection.
      toClear_.erase(name);
    }
    // Both comparisons need the old settings, so they come before the assignment below.
    const bool polledAlike = !added && sameSettings(module.settings, settings);
    const bool announcedAlike = !added && module.settings.hub == settings.hub &&
                                moduleWebPage(module.settings.link) == moduleWebPage(settings.link);
    module.settings = settings;
    if (!polledAlike) {
      // Only the poller is replaced; the module keeps its last state, labels and availability.
      startPolling(at->first, module, delay);
    }
    if (!announcedAlike) {
      publishDiscovery(at->first, module);
    }
    if (added) {
      // A new module has not been judged yet, so this says "offline" until its first readings.
      publishAvailability(at->first, module);
    }
  }
  publishIndex();
}

void Bridge::stop() {
  republishTimer_.cancel();
  // Cancelling cannot recall a timer handler that is already due; with the queue empty, such a
  // handler publishes nothing.
  republishQueue_.clear();
  // The modules' messages must go out while connected_ is still true and before modules_ is
  // cleared, or nothing would be sent.
  for (const auto &[name, module] : modules_) {
    publish(topics_.moduleAvailability(name), "offline", 1);
  }
  modules_.clear();
  connected_ = false;
  link_->close(topics_.bridgeAvailability(), "offline");
}

void Bridge::onPoll(const std::string &name, Module &module, device::CommandOutcome outcome,
                    const device::ReplyLines &lines, std::chrono::milliseconds took,
                    device::PassedLimit passed) {
  // A module that keeps sending too much is logged once, not at every poll.
  if (passed != device::PassedLimit::none && passed != module.lastPassed) {
    log_("module " + name + ": poll failed, " +
         module_config::limitPassedText(module.settings.link, passed));
  }
  // A poll within the limits stores `none`, so passing a limit again later is logged again.
  module.lastPassed = passed;
  // Failed polls skip this block and leave the last labels and state in place for republishing.
  if (outcome == device::CommandOutcome::readingsReceived) {
    module.lastRead = std::chrono::system_clock::now();
    const std::vector<readings::InputReading> inputs =
        readings::readInputs(device::replyText(lines));
    EntityLabels labels = entityLabels(inputs);
    // Discovery is sent only when the labels differ, and ahead of the state that belongs to them.
    if (module.labels != labels) {
      module.labels = std::move(labels);
      publishDiscovery(name, module);
    }
    std::string state = stateDocument(inputs);
    const bool changed = state != module.state;
    module.state = std::move(state);
    // An unchanged state is sent again once stateRefresh has passed since it was last published.
    if (changed ||
        std::chrono::steady_clock::now() - module.statePublished >= timings_.stateRefresh) {
      publishState(name, module);
    }
  }
  if (const auto availability = module.judge.afterPoll(outcome)) {
    std::string line = "module " + name + ": " + std::string(availabilityPayload(*availability));
    if (*availability == Availability::offline) {
      line += " (" + std::string(outcomeName(outcome)) + ")";
    }
    log_(line);
    publishAvailability(name, module);
  }
  updateDiagnostics(name, module, outcome, took);
}

// Published when the outcome changes and at the refresh time, so that a healthy site's polls
// cost no second message each.
void Bridge::updateDiagnostics(const std::string &name, Module &module,
                               device::CommandOutcome outcome, std::chrono::milliseconds took) {
  const bool changed = module.lastOutcome != outcome;
  module.lastOutcome = outcome;
  // Rebuilt at every poll, even when not sent, so that a republish carries the newest values.
  module.diagnostics = diagnosticsDocument(module.lastRead, outcome, took);
  if (changed ||
      std::chrono::steady_clock::now() - module.diagnosticsPublished >= timings_.stateRefresh) {
    publishDiagnostics(name, module);
  }
}

void Bridge::onConnected() {
  // Must come first: publish() and clearModule() both depend on it.
  connected_ = true;
  // Makes the first index message of this session count again in onMessage.
  indexRead_ = false;
  publish(topics_.bridgeAvailability(), "online", 1);
  for (const std::string &name : toClear_) {
    // With connected_ set, clearModule publishes and does not insert into toClear_, which would
    // disturb this loop.
    clearModule(name);
  }
  toClear_.clear();
  // After the subscription to the index: the broker hands over the index it holds before this.
  publishIndex();
  republishAll();
}

void Bridge::onMessage(const std::string &topic, const std::string &payload) {
  if (topic == topics_.hubStatus() && payload == "online") {
    log_("the hub is back: publishing every module again");
    republishAll();
  } else if (topic == topics_.bridgeIndex() && !std::exchange(indexRead_, true)) {
    // The exchange marks the index as read in the same step, so later index messages are ignored.
    // Messages on other topics do not reach it.
    clearUnconfigured(payload);
  }
}

// The first index of a session: the one a run before this left, or when there is none this
// run's own. A module in it that is not configured now was removed while the bridge was
// stopped. Later ones are this run's own, or another bridge's that wrongly shares the prefix,
// whose modules are not this one's to clear.
void Bridge::clearUnconfigured(const std::string &index) {
  // With exceptions off, malformed text gives a discarded value, which is no array and is ignored
  // like any other wrong type.
  const auto names = nlohmann::json::parse(index, nullptr, false);
  if (!names.is_array()) {
    return;
  }
  for (const auto &entry : names) {
    if (!entry.is_string()) {
      continue;
    }
    const auto &name = entry.get_ref<const std::string &>();
    // The names come from a message and become part of topics, so each is checked before use.
    // Without the kBridgeLevel test, a listed name equal to it would be cleared as if it were a
    // module.
    if (isSafeTopicLevel(name) && name != kBridgeLevel && !modules_.contains(name)) {
      log_("module " + name + ": no longer configured, its topics cleared");
      clearModule(name);
    }
  }
}

void Bridge::publishIndex() {
  // Set to an array explicitly: with no modules a default value would be written as "null" instead
  // of "[]".
  nlohmann::json names = nlohmann::json::array();
  for (const auto &[name, module] : modules_) {
    names.push_back(name);
  }
  publish(topics_.bridgeIndex(), names.dump(), 1);
}

void Bridge::republishAll() {
  const RetainedMessage bridge = bridgeDiscovery(topics_, version_);
  publish(bridge.topic, bridge.payload, 1);
  // A call during a running republish starts over with all modules instead of queueing them twice;
  // the wait is cancelled below for the same reason.
  republishQueue_.clear();
  for (const auto &[name, module] : modules_) {
    republishQueue_.push_back(name);
  }
  republishTimer_.cancel();
  republishSome();
}

void Bridge::republishSome() {
  // With 25 modules, 10 go out at once, 10 after the first pause and 5 after the second.
  for (std::size_t done = 0; done < kRepublishBatch && !republishQueue_.empty(); ++done) {
    const auto at = modules_.find(republishQueue_.front());
    republishQueue_.pop_front();
    // The queue holds names, not references, because a reload during a pause may have removed the
    // module.
    if (at == modules_.end()) {
      continue;
    }
    Module &module = at->second;
    publishDiscovery(at->first, module);
    // Empty until the first readings; publishing it would clear the retained state.
    if (!module.state.empty()) {
      publishState(at->first, module);
    }
    publishAvailability(at->first, module);
    if (!module.diagnostics.empty()) {
      publishDiagnostics(at->first, module);
    }
  }
  if (!republishQueue_.empty()) {
    republishTimer_.expires_after(kRepublishPause);
    republishTimer_.async_wait([this](const std::error_code &error) {
      // A cancelled wait arrives with an error and must not continue the old round.
      if (!error) {
        republishSome();
      }
    });
  }
}

void Bridge::publishDiscovery(const std::string &name, const Module &module) {
  for (const RetainedMessage &message :
       discoveryMessages(topics_, name, module.labels, module.settings.hub,
                         {version_, moduleWebPage(module.settings.link)})) {
    publish(message.topic, message.payload, 1);
  }
}

void Bridge::publishState(const std::string &name, Module &module) {
  if (!connected_) {
    return; // kept as the newest state; the next session publishes it
  }
  publish(topics_.moduleState(name), module.state, 0);
  // Set only when the state was really handed on, as the refresh time in onPoll counts from here.
  module.statePublished = std::chrono::steady_clock::now();
}

// Offline until the module first answered.
void Bridge::publishAvailability(const std::string &name, const Module &module) {
  publish(topics_.moduleAvailability(name), availabilityPayload(module.judge.current()), 1);
}

void Bridge::publishDiagnostics(const std::string &name, Module &module) {
  if (!connected_) {
    return; // kept as the newest; the next session publishes it
  }
  publish(topics_.moduleDiagnostics(name), module.diagnostics, 0);
  module.diagnosticsPublished = std::chrono::steady_clock::now();
}

void Bridge::clearModule(const std::string &name) {
  if (!connected_) {
    // Remembered by name, since the module's record may already be erased; onConnected does the
    // clearing.
    toClear_.insert(name);
    return;
  }
  for (const std::string &topic : discoveryTopics(topics_, name)) {
    // An empty retained payload makes an MQTT broker drop the message it holds for the topic.
    publish(topic, "", 1);
  }
  // Sent with QoS 1, unlike the state itself: no later message would make up for a lost clearing.
  publish(topics_.moduleState(name), "", 1);
  publish(topics_.moduleAvailability(name), "", 1);
  publish(topics_.moduleDiagnostics(name), "", 1);
}

void Bridge::publish(const std::string &topic, std::string_view payload, int qos) {
  // Messages are dropped here, not queued, while there is no connection.
  if (connected_) {
    link_->publish(topic, payload, qos, true);
  }
}

} // namespace mqtt
