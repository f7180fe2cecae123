// The exchange on the caller's io_context: several at once on one thread, each ended by its own
// waits, its deadline, a cancel or its object's end.

#include "device/async_exchange.h"
#include "device/status_exchange.h"
#include "scripted_server.h"
#include "status_url.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ts = testsupport;
using namespace std::chrono_literals;
using device::ReplyLines;

// Long enough that an exchange which waits it out is caught.
constexpr auto kLongWait = 20s;
const std::string kHead = "HTTP/1.0 200 OK\r\n";

// What `done` was called with, and how often.
struct Outcome {
  int calls = 0;
  std::optional<ReplyLines> lines;

  device::ExchangeDone recorder() {
    return [this](std::optional<ReplyLines> reply) {
      ++calls;
      lines = std::move(reply);
    };
  }
};

// A module that sends part of an until-close reply and then stays silent: an exchange with it
// ends only by its wait, its deadline, a cancel or its object's end.
std::vector<ts::Step> stallingScript() {
  return {ts::send(kHead + "\r\nabc"), ts::hold()};
}

// Stepwise for one exchange with an address written out: the connect, the send, then the first
// read, each one handler.
constexpr int kStepsToFirstRead = 3;

TEST(AsyncExchange, StalledModuleDelaysNoOther) {
  const ts::ScriptedServer stalled(stallingScript(), {.deadline = 40s});
  std::vector<std::optional<ts::ScriptedServer>> answering(3);
  for (std::size_t index = 0; index < answering.size(); ++index) {
    answering[index].emplace(
        std::vector{ts::send(ts::httpReply("module " + std::to_string(index))), ts::hold()});
  }
  asio::io_context io;
  device::AsyncStatusExchange slow(io, kLongWait);
  Outcome slowOutcome;
  slow.start(ts::statusUrl(stalled.port()), std::nullopt, slowOutcome.recorder());

  std::vector<Outcome> outcomes(answering.size());
  std::vector<std::optional<device::AsyncStatusExchange>> exchanges(answering.size());
  std::size_t finished = 0;
  for (std::size_t index = 0; index < answering.size(); ++index) {
    exchanges[index].emplace(io, kLongWait);
    exchanges[index]->start(ts::statusUrl(answering[index]->port()), std::nullopt,
                            [&, index](std::optional<ReplyLines> reply) {
                              outcomes[index].recorder()(std::move(reply));
                              // The last of them calls the stalled one off; until then it runs.
                              if (++finished == answering.size()) {
                                EXPECT_EQ(slowOutcome.calls, 0);
                                slow.cancel();
                              }
                            });
  }
  const auto started = std::chrono::steady_clock::now();
  io.run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongWait);

  for (std::size_t index = 0; index < answering.size(); ++index) {
    EXPECT_EQ(outcomes[index].calls, 1);
    EXPECT_EQ(outcomes[index].lines, ReplyLines{"module " + std::to_string(index)});
  }
  EXPECT_EQ(slowOutcome.calls, 1);
  EXPECT_EQ(slowOutcome.lines, std::nullopt);
}

TEST(AsyncExchange, DeadlineEndsTheWholeExchange) {
  const ts::ScriptedServer stalled(stallingScript(), {.deadline = 40s});
  asio::io_context io;
  device::AsyncStatusExchange exchange(io, kLongWait);
  Outcome outcome;
  const auto started = std::chrono::steady_clock::now();
  exchange.start(ts::statusUrl(stalled.port()), started + 300ms, outcome.recorder());
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, kLongWait);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.lines, std::nullopt);
}

// A cancel at every step, the bytes of the reply received included: done once, with nothing,
// and nothing is left to run.
TEST(AsyncExchange, CancelGivesNothingOnce) {
  for (int steps = 0; steps <= kStepsToFirstRead; ++steps) {
    SCOPED_TRACE("cancelled after " + std::to_string(steps) + " steps");
    const ts::ScriptedServer stalled(stallingScript(), {.deadline = 40s});
    asio::io_context io;
    device::AsyncStatusExchange exchange(io, kLongWait);
    Outcome outcome;
    exchange.start(ts::statusUrl(stalled.port()), std::nullopt, outcome.recorder());
    for (int step = 0; step < steps; ++step) {
      io.run_one();
    }
    exchange.cancel();
    EXPECT_EQ(outcome.calls, 0) << "done ran inside cancel()";
    io.run();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.lines, std::nullopt);
    // A second cancel after the end changes nothing.
    exchange.cancel();
    io.restart();
    io.run();
    EXPECT_EQ(outcome.calls, 1);
  }
}

TEST(AsyncExchange, DestroyedWhileRunningNeverCallsDone) {
  for (int steps = 0; steps <= kStepsToFirstRead; ++steps) {
    SCOPED_TRACE("destroyed after " + std::to_string(steps) + " steps");
    const ts::ScriptedServer stalled(stallingScript(), {.deadline = 40s});
    asio::io_context io;
    Outcome outcome;
    {
      device::AsyncStatusExchange exchange(io, kLongWait);
      exchange.start(ts::statusUrl(stalled.port()), std::nullopt, outcome.recorder());
      for (int step = 0; step < steps; ++step) {
        io.run_one();
      }
    }
    io.run();
    EXPECT_EQ(outcome.calls, 0);
  }
}

// An exchange that cannot start still answers later, never inside start().
TEST(AsyncExchange, UnusableUrlEndsAfterStart) {
  asio::io_context io;
  device::AsyncStatusExchange exchange(io);
  Outcome outcome;
  exchange.start("http://127.0.0.1:/current_state.xml?pw=", std::nullopt, outcome.recorder());
  EXPECT_EQ(outcome.calls, 0);
  io.run();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.lines, std::nullopt);
}

// The same object again and again from its own done, as a poller does.
TEST(AsyncExchange, StartsAgainFromItsOwnDone) {
  const ts::ScriptedServer answering({ts::send(ts::httpReply("ok"))});
  asio::io_context io;
  device::AsyncStatusExchange exchange(io, kLongWait);
  int answered = 0;
  device::ExchangeDone again = [&](std::optional<ReplyLines> reply) {
    answered += reply == ReplyLines{"ok"} ? 1 : 0;
    if (answered < 3) {
      exchange.start(ts::statusUrl(answering.port()), std::nullopt, again);
    }
  };
  exchange.start(ts::statusUrl(answering.port()), std::nullopt, again);
  io.run();
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(answering.connections(), 3);
}

// From another thread, while the exchange waits on a silent module: that one gives false at
// once, and every later one without a connection.
TEST(BlockingExchangeCancel, EndsTheRunningExchangeAndEveryLaterOne) {
  const ts::ScriptedServer silent({ts::hold()}, {.deadline = 40s});
  const ts::ScriptedServer answering({ts::send(ts::httpReply("ok"))});
  device::StatusExchange exchange(kLongWait);
  bool answered = true;
  ReplyLines lines{"kept"};
  const auto started = std::chrono::steady_clock::now();
  std::thread waiting(
      [&] { answered = exchange.getStatusDocument(ts::statusUrl(silent.port()), lines); });
  while (silent.connections() == 0) {
    std::this_thread::yield();
  }
  exchange.cancel();
  waiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongWait);
  EXPECT_FALSE(answered);
  EXPECT_EQ(lines, ReplyLines{"kept"});

  EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(answering.port()), lines));
  EXPECT_EQ(answering.connections(), 0);
}

} // namespace
