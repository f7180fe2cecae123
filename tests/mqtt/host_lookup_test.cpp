// Module names looked up for the bridge: each on its own, so that a slow name delays no other
// module, and kept until a poll of it fails or the configuration is loaded again.
#include "mqtt/host_lookup.h"
#include "mqtt/module_poller.h"
#include "scripted_server.h"
#include "site_fixture.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace mqtt_test {
namespace {

// A resolver the test controls: every name is 127.0.0.1 but "nowhere.test", and "slow.test"
// answers only once released.
struct FakeResolver {
  // Guards the fields below, which the resolving side writes while the test reads them.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, int> asked;
  bool released = false;

  std::optional<std::string> resolve(const std::string &name) {
    std::unique_lock lock(mutex);
    // Counted before any waiting, so that a test can see that slow.test was asked while its answer
    // is still held back.
    ++asked[name];
    changed.notify_all();
    if (name == "slow.test") {
      // Waiting gives up the mutex, so other names can be resolved and times() can answer in the
      // meantime.
      changed.wait(lock, [this] { return released; });
    }
    return name == "nowhere.test" ? std::nullopt : std::optional<std::string>("127.0.0.1");
  }
  int times(const std::string &name) {
    const std::lock_guard lock(mutex);
    // A name never asked for is entered here with the count 0.
    return asked[name];
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// The function holds a share in the fake, so the fake lives as long as anything that may still
// call it.
mqtt::ResolveName through(const std::shared_ptr<FakeResolver> &fake) {
  return [fake](const std::string &name) { return fake->resolve(name); };
}

TEST(HostLookup, ANameKeepsItsAddressUntilItIsForgottenAndFailuresAreNotKept) {
  const auto fake = std::make_shared<FakeResolver>();
  asio::io_context io;
  // Without outstanding work run_one() would return at once and leave the context stopped. The
  // guard makes it wait for an answer that comes from elsewhere.
  const auto work = asio::make_work_guard(io);
  mqtt::HostLookup lookup(io, through(fake));
  // Turns the callback into a plain return value. The outer optional tells whether the answer has
  // come, the inner one whether the name has an address, so a failed lookup ends the loop too.
  const auto find = [&](const std::string &host) {
    std::optional<std::optional<std::string>> found;
    lookup.find(host, [&](std::optional<std::string> address) { found = std::move(address); });
    while (!found) {
      io.run_one();
    }
    return *found;
  };
  EXPECT_EQ(find("module.test"), "127.0.0.1");
  EXPECT_EQ(find("module.test"), "127.0.0.1");
  EXPECT_EQ(fake->times("module.test"), 1);
  lookup.forget("module.test"); // a poll of it failed
  EXPECT_EQ(find("module.test"), "127.0.0.1");
  EXPECT_EQ(fake->times("module.test"), 2);
  lookup.forgetAll(); // a reload
  find("module.test");
  EXPECT_EQ(fake->times("module.test"), 3);

  // A failure is asked for again each time, hence 2 after two calls, where module.test needed one
  // for its first two.
  EXPECT_EQ(find("nowhere.test"), std::nullopt);
  EXPECT_EQ(find("nowhere.test"), std::nullopt);
  EXPECT_EQ(fake->times("nowhere.test"), 2);
  // A literal address comes back as given, brackets included, and the resolver is never asked.
  EXPECT_EQ(find("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(find("[2001:db8::7]"), "[2001:db8::7]");
  EXPECT_EQ(fake->times("192.0.2.7") + fake->times("[2001:db8::7]"), 0);
}

TEST(HostLookup, ANameThatResolvesSlowlyDelaysNoOtherModuleAndFailsItsOwnPolls) {
  const testsupport::ScriptedServer module(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))},
      {.deadline = kEventWait + 10s});
  const auto fake = std::make_shared<FakeResolver>();
  asio::io_context io;
  mqtt::HostLookup lookup(io, through(fake));
  // The outcomes are written on the loop's thread and read on the test's, both under this mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<device::CommandOutcome>> outcomes;
  const auto poller = [&](const std::string &host) {
    mqtt::BridgeModule settings;
    settings.link = {host, std::to_string(module.port()), "pelto", 1s};
    settings.interval = 1s;
    return std::make_unique<mqtt::ModulePoller>(
        io, settings, 0ms,
        [&, host](device::CommandOutcome outcome, const device::ReplyLines &,
                  std::chrono::milliseconds, device::PassedLimit) {
          const std::lock_guard lock(mutex);
          outcomes[host].push_back(outcome);
          changed.notify_all();
        },
        lookup);
  };
  auto slow = poller("slow.test");
  auto fast = poller("fast.test");
  std::thread loop([&io] { io.run(); });
  bool fastRead = false;
  bool slowFailed = false;
  {
    std::unique_lock lock(mutex);
    // Two polls of the fast module must end while slow.test has been asked for and not released.
    // Were names looked up one after another, the second module would get no address.
    fastRead = changed.wait_for(lock, kEventWait, [&] {
      return outcomes["fast.test"].size() >= 2 && fake->times("slow.test") == 1;
    });
    // The name is still held back here, so the slow module's poll has to fail without waiting for
    // the resolver to answer.
    slowFailed = changed.wait_for(lock, kEventWait, [&] { return !outcomes["slow.test"].empty(); });
  }
  // The pollers are destroyed on the loop's own thread, so none of their handlers can be running
  // at that moment. Only then is the loop stopped.
  asio::post(io, [&] {
    slow.reset();
    fast.reset();
    io.stop();
  });
  loop.join();
  // Lets the held lookup finish; it would otherwise wait for ever.
  fake->release();

  // The fatal checks wait until the thread is joined and the name released: a failing one leaves
  // the test at once, and destroying a thread that is still joinable ends the process.
  ASSERT_TRUE(fastRead);
  EXPECT_EQ(outcomes["fast.test"][0], device::CommandOutcome::readingsReceived);
  EXPECT_EQ(fake->times("fast.test"), 1); // kept from the first poll
  ASSERT_TRUE(slowFailed);
  EXPECT_NE(outcomes["slow.test"][0], device::CommandOutcome::readingsReceived);
}

// The address looked up is where the connection goes; the request names the module as
// configured, its Host line too, so the module sees the same bytes as from the exporter.
TEST(HostLookup, AModuleGivenByNameIsAskedForByThatName) {
  testsupport::ScriptedServer module(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))},
      {.deadline = kEventWait + 10s});
  asio::io_context io;
  // No resolver is passed, so this lookup uses its default one.
  mqtt::HostLookup lookup(io);
  mqtt::BridgeModule settings;
  settings.link = {"localhost", std::to_string(module.port()), "pelto", kEventWait};
  settings.interval = kEventWait;
  std::optional<device::CommandOutcome> outcome;
  const auto poller = std::make_unique<mqtt::ModulePoller>(
      io, settings, 0ms,
      [&](device::CommandOutcome polled, const device::ReplyLines &, std::chrono::milliseconds,
          device::PassedLimit) {
        outcome = polled;
        io.stop();
      },
      lookup);
  io.run();
  EXPECT_EQ(outcome, device::CommandOutcome::readingsReceived);
  EXPECT_NE(module.request().find("\r\nHost: localhost:" + std::to_string(module.port()) + "\r\n"),
            std::string::npos)
      << module.request();
}

} // namespace
} // namespace mqtt_test
