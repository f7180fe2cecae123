// An exchange object lives on between exchanges; nothing of one exchange may stay with it.

#include "allocation_fuse.h"
#include "device/async_exchange.h"
#include "device/status_exchange.h"
#include "open_descriptors.h"
#include "refusing_port.h"
#include "scripted_server.h"
#include "status_url.h"
#include "waits.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ts = testsupport;
using namespace std::chrono_literals;
using device::ReplyLines;
using ts::kLongWait;
using ts::kShortWait;

// One exchange over loopback that ends in a given way, on the object given; every server it
// starts is gone when it returns, so the descriptors left open are the exchange's alone.
struct CleanupCase {
  const char *name;
  std::chrono::milliseconds dataWait;
  std::function<void(device::StatusExchange &)> exchange;
};

void expectAnswer(device::StatusExchange &exchange, std::vector<ts::Step> script, bool answered) {
  ts::ScriptedServer server(std::move(script));
  ReplyLines lines;
  EXPECT_EQ(exchange.getStatusDocument(ts::statusUrl(server.port()), lines), answered);
}

std::vector<CleanupCase> cleanupCases() {
  const std::string head = "HTTP/1.0 200 OK\r\n";
  return {
      {"CompleteReplyKeptOpen", kLongWait,
       [](device::StatusExchange &exchange) {
         expectAnswer(exchange, {ts::send(ts::httpReply("ok")), ts::hold()}, true);
       }},
      {"UntilCloseByReset", kLongWait,
       [head](device::StatusExchange &exchange) {
         expectAnswer(exchange, {ts::send(head + "\r\nab"), ts::pause(50ms), ts::reset()}, true);
       }},
      {"Timeout", kShortWait,
       [head](device::StatusExchange &exchange) {
         expectAnswer(exchange, {ts::send(head), ts::hold()}, false);
       }},
      {"ResetInHeaders", kLongWait,
       [head](device::StatusExchange &exchange) {
         expectAnswer(exchange, {ts::send(head), ts::reset()}, false);
       }},
      {"SendStalls", kShortWait,
       [](device::StatusExchange &exchange) {
         // A module that takes the connection but reads nothing of an outsized request.
         ts::ScriptedServer server({ts::pause(5s)}, {.readRequest = false});
         ReplyLines lines;
         const std::string url = ts::statusUrl(server.port()) + std::string(8 * 1024 * 1024, 'p');
         EXPECT_FALSE(exchange.getStatusDocument(url, lines));
       }},
      {"DeadlinePasses", kLongWait,
       [head](device::StatusExchange &exchange) {
         ts::ScriptedServer server({ts::send(head + "\r\nab"), ts::hold()});
         ReplyLines lines;
         EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(server.port()), lines,
                                                 std::chrono::steady_clock::now() + 300ms));
       }},
      {"Refused", kLongWait,
       [](device::StatusExchange &exchange) {
         const ts::RefusingPort refusing;
         ReplyLines lines;
         EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(refusing.port()), lines));
       }},
      {"NoPort", kLongWait,
       [](device::StatusExchange &exchange) {
         ReplyLines lines;
         EXPECT_FALSE(exchange.getStatusDocument("http://127.0.0.1:/current_state.xml", lines));
       }},
      {"OutOfMemoryMidBody", kLongWait,
       [head](device::StatusExchange &exchange) {
         // An until-close body of 1 MiB that never ends; the fourth large block asked for
         // comes after the first 64 KiB of it, however the body is kept.
         ts::ScriptedServer server(
             {ts::send(head + "\r\n" + std::string(1 << 20, 'x')), ts::hold()});
         ReplyLines lines;
         ts::failLargeAllocation(4, 32 * 1024);
         EXPECT_THROW(exchange.getStatusDocument(ts::statusUrl(server.port()), lines),
                      std::bad_alloc);
         ts::disarmAllocationFuse();
       }},
      {"DestroyedWithReplyUnread", kLongWait,
       [head](device::StatusExchange &) {
         // More is promised than sent, so the exchange is still reading when it goes, with
         // more of the reply on its way than two reads take.
         ts::ScriptedServer server(
             {ts::send(head + "Content-Length: 4000000\r\n\r\n" + std::string(1 << 20, 'x')),
              ts::hold()});
         asio::io_context io;
         bool done = false;
         {
           device::AsyncStatusExchange exchange(io, kLongWait);
           exchange.start(ts::statusUrl(server.port()), std::nullopt,
                          [&done](const auto &) { done = true; });
           // Connected and sent, and on Linux the first pieces of the reply read.
           for (int handler = 0; handler < 2; ++handler) {
             io.run_one();
           }
         }
         io.run();
         EXPECT_FALSE(done);
       }},
  };
}

void PrintTo(const CleanupCase &row, std::ostream *out) {
  *out << row.name;
}

class ExchangeCleanup : public testing::TestWithParam<CleanupCase> {};

TEST_P(ExchangeCleanup, LeavesNothingBehind) {
  device::StatusExchange exchange(GetParam().dataWait);
  // The object's first exchange makes its reactor's descriptors; those stay with it.
  expectAnswer(exchange, {ts::send(ts::httpReply("ok"))}, true);
  const long before = ts::openDescriptors();

  GetParam().exchange(exchange);

  EXPECT_EQ(ts::openDescriptors(), before);
  // Whatever the last one came to, the next exchange on the same object goes as the first.
  expectAnswer(exchange, {ts::send(ts::httpReply("ok"))}, true);
  EXPECT_EQ(ts::openDescriptors(), before);
}

// The free function's own object goes with the call.
TEST(ExchangeCleanup, FreeFunctionLeavesNothingBehind) {
  const long before = ts::openDescriptors();
  {
    ts::ScriptedServer server({ts::send(ts::httpReply("ok"))});
    ReplyLines lines;
    EXPECT_TRUE(device::getStatusDocument(ts::statusUrl(server.port()), lines));
  }
  EXPECT_EQ(ts::openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryOutcome, ExchangeCleanup, testing::ValuesIn(cleanupCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// While one thread waits out a silent module, another runs exchange after exchange on the one
// object it holds; both objects go with their threads.
TEST(ExchangeThreads, TwoThreadsAtOnce) {
  const long before = ts::openDescriptors();
  {
    const ts::ScriptedServer silent({ts::hold()});
    const ts::ScriptedServer answering({ts::send(ts::httpReply(ts::statusDocument()))});
    std::atomic<int> started{0};
    const auto startTogether = [&started] {
      ++started;
      while (started.load() < 2) {
        std::this_thread::yield();
      }
    };

    bool silentAnswered = true;
    std::thread waiting([&] {
      device::StatusExchange exchange(500ms);
      startTogether();
      ReplyLines lines;
      silentAnswered = exchange.getStatusDocument(ts::statusUrl(silent.port()), lines);
    });
    int answered = 0;
    std::thread fetching([&] {
      device::StatusExchange exchange;
      startTogether();
      for (int call = 0; call < 20; ++call) {
        ReplyLines lines;
        answered += exchange.getStatusDocument(ts::statusUrl(answering.port()), lines) ? 1 : 0;
      }
    });
    waiting.join();
    fetching.join();

    EXPECT_FALSE(silentAnswered);
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(answering.connections(), 20);
  }
  EXPECT_EQ(ts::openDescriptors(), before);
}

} // namespace
