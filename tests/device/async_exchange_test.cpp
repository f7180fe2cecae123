// The exchange on the caller's io_context: several at once on one thread, each ended by its own
// waits, its deadline, a cancel or its object's end.

#include "device/async_exchange.h"
#include "device/request.h"
#include "device/status_exchange.h"
#include "device/url_parts.h"
#include "scripted_server.h"
#include "status_url.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <atomic>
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

// A module that sends an until-close reply a byte at a time and never ends it: an exchange with
// it always has a next step (on Linux every one a read; where the connect is asynchronous, the
// connect and the send first), so a test can run it step by step without ever waiting long.
std::vector<ts::Step> tricklingScript() {
  std::vector<ts::Step> script{ts::send(kHead + "\r\n")};
  for (int byte = 0; byte < 500; ++byte) {
    script.push_back(ts::pause(10ms));
    script.push_back(ts::send("x"));
  }
  script.push_back(ts::hold());
  return script;
}

// Steps run before a cancel or the end of the object; from the third on, bytes of the reply have
// been taken in whatever the connect took.
constexpr int kMostSteps = 5;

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

// An exchange with a module on `port` that never completes a reply ends by its deadline, well
// before its data wait.
void expectEndedByDeadline(std::uint16_t port) {
  asio::io_context io;
  device::AsyncStatusExchange exchange(io, kLongWait);
  Outcome outcome;
  const auto started = std::chrono::steady_clock::now();
  exchange.start(ts::statusUrl(port), started + 300ms, outcome.recorder());
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, kLongWait);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.lines, std::nullopt);
}

TEST(AsyncExchange, DeadlineEndsTheWholeExchange) {
  const ts::ScriptedServer stalled(stallingScript(), {.deadline = 40s});
  expectEndedByDeadline(stalled.port());
}

// A cancel at every step, the bytes of the reply received included: done once, with nothing,
// and nothing is left to run.
TEST(AsyncExchange, CancelGivesNothingOnce) {
  for (int steps = 0; steps <= kMostSteps; ++steps) {
    SCOPED_TRACE("cancelled after " + std::to_string(steps) + " steps");
    const ts::ScriptedServer trickling(tricklingScript(), {.deadline = 40s});
    asio::io_context io;
    device::AsyncStatusExchange exchange(io, kLongWait);
    Outcome outcome;
    exchange.start(ts::statusUrl(trickling.port()), std::nullopt, outcome.recorder());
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
  for (int steps = 0; steps <= kMostSteps; ++steps) {
    SCOPED_TRACE("destroyed after " + std::to_string(steps) + " steps");
    const ts::ScriptedServer trickling(tricklingScript(), {.deadline = 40s});
    asio::io_context io;
    Outcome outcome;
    {
      device::AsyncStatusExchange exchange(io, kLongWait);
      exchange.start(ts::statusUrl(trickling.port()), std::nullopt, outcome.recorder());
      for (int step = 0; step < steps; ++step) {
        io.run_one();
      }
    }
    io.run();
    EXPECT_EQ(outcome.calls, 0);
  }
}

// A port whose queue of connections waiting to be accepted is full: a connect to it stays in
// progress, its SYN dropped, until the queue has room and the system sends the SYN again. So the
// exchange meets a connection that is not up at once, as it does off loopback.
struct FullQueuePort {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  asio::ip::tcp::socket queued{io};

  FullQueuePort() {
    acceptor.open(asio::ip::tcp::v4());
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen(0);
    queued.connect(acceptor.local_endpoint());
  }
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

TEST(AsyncExchangeConnecting, ConnectInProgressEndsByTheDeadline) {
  const FullQueuePort full;
  expectEndedByDeadline(full.port());
}

// The connection comes up late, on the system's next try: the request goes then, whole.
TEST(AsyncExchangeConnecting, ConnectionUpLateCarriesTheExchange) {
  FullQueuePort full;
  const std::string url = ts::statusUrl(full.port());
  asio::io_context io;
  device::AsyncStatusExchange exchange(io, kLongWait);
  Outcome outcome;
  exchange.start(url, std::nullopt, outcome.recorder());
  std::thread running([&io] { io.run(); });

  asio::ip::tcp::socket first = full.acceptor.accept();
  asio::ip::tcp::socket module = full.acceptor.accept();
  std::string request;
  asio::read_until(module, asio::dynamic_buffer(request), "\r\n\r\n");
  asio::write(module, asio::buffer(ts::httpReply("ok")));
  running.join();

  EXPECT_EQ(request, device::composeRequest(device::splitUrl(url)));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.lines, ReplyLines{"ok"});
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

// Past a limit the exchange ends there and then, long before its data wait, with nothing, and
// says which limit it was; the blocking exchange alike.
TEST(AsyncExchange, EndsWithNothingPastALimit) {
  const struct {
    const char *name;
    std::string bytes;
    device::ReplyLimits limits;
    device::PassedLimit passed;
  } cases[] = {
      {"EndlessHeaderLine",
       kHead + "X-Long: " + std::string(1 << 20, 'x'),
       {.head = 64 * 1024},
       device::PassedLimit::head},
      {"LargeBody",
       kHead + "\r\n" + std::string(4 << 20, 'b'),
       {.body = 1 << 20},
       device::PassedLimit::body},
  };
  for (const auto &reply : cases) {
    SCOPED_TRACE(reply.name);
    const ts::ScriptedServer module({ts::send(reply.bytes), ts::hold()}, {.deadline = 40s});
    asio::io_context io;
    device::AsyncStatusExchange exchange(io, kLongWait);
    Outcome outcome;
    const auto started = std::chrono::steady_clock::now();
    exchange.start(ts::statusUrl(module.port()), std::nullopt, outcome.recorder(), reply.limits);
    io.run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kLongWait);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.lines, std::nullopt);
    EXPECT_EQ(exchange.passedLimit(), reply.passed);

    const ts::ScriptedServer again({ts::send(reply.bytes), ts::hold()}, {.deadline = 40s});
    device::StatusExchange blocking(kLongWait);
    ReplyLines lines{"kept"};
    EXPECT_FALSE(blocking.getStatusDocument(ts::statusUrl(again.port()), lines,
                                            std::chrono::steady_clock::now() + kLongWait,
                                            reply.limits));
    EXPECT_EQ(lines, ReplyLines{"kept"});
    EXPECT_EQ(blocking.passedLimit(), reply.passed);
  }
}

// Given an address, the exchange connects there without asking for the URL's name, and the
// request is the URL's, its Host line included.
TEST(AsyncExchange, ConnectsToTheAddressGivenWithTheRequestOfTheUrl) {
  ts::ScriptedServer module({ts::send(ts::httpReply("ok"))});
  asio::io_context io;
  device::AsyncStatusExchange exchange(io, kLongWait);
  Outcome outcome;
  // .invalid never resolves: only the address given can reach the module.
  const std::string url = ts::statusUrl(module.port(), "secret", "module.invalid");
  exchange.start(url, std::nullopt, outcome.recorder(), {}, asio::ip::make_address("127.0.0.1"));
  io.run();
  EXPECT_EQ(outcome.lines, ReplyLines{"ok"});
  EXPECT_EQ(exchange.passedLimit(), device::PassedLimit::none);
  EXPECT_EQ(module.request(), device::composeRequest(device::splitUrl(url)));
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

// Whenever it comes, in an exchange or between two, the stream of exchanges ends with false and
// every later one gives false too; the sanitizer build shows a race on the way.
TEST(BlockingExchangeCancel, AtAnyMomentOfAStreamOfExchanges) {
  const ts::ScriptedServer answering({ts::send(ts::httpReply("ok"))}, {.deadline = 40s});
  const std::string url = ts::statusUrl(answering.port());
  for (int round = 0; round < 20; ++round) {
    device::StatusExchange exchange(kLongWait);
    std::atomic<int> answered{0};
    std::thread fetching([&] {
      ReplyLines lines;
      while (exchange.getStatusDocument(url, lines)) {
        ++answered;
      }
    });
    while (answered.load() < round) {
      std::this_thread::yield();
    }
    exchange.cancel();
    fetching.join();
    ReplyLines lines;
    EXPECT_FALSE(exchange.getStatusDocument(url, lines));
  }
}

} // namespace
