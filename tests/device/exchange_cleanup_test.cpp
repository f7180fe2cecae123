// The calling thread's reactor lives on between exchanges; nothing of an exchange may stay in it.

#include "allocation_fuse.h"
#include "device/socket_source.h"
#include "device/status_exchange.h"
#include "device/thread_io_context.h"
#include "open_descriptors.h"
#include "refusing_port.h"
#include "scripted_server.h"
#include "status_url.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ts = testsupport;
using namespace std::chrono_literals;
using device::ReplyLines;

constexpr auto kShortWait = 300ms;
constexpr auto kLongWait = 20s;

// What every epoll instance of the process watches, as the targets of the watched descriptors
// ("socket:[...]", "anon_inode:[eventfd]", ...). The kernel's list, not the reactor's own.
std::vector<std::string> watchedDescriptors() {
  std::vector<std::string> watched;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() != "anon_inode:[eventpoll]") {
      continue;
    }
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string word;
    while (info >> word) {
      if (word == "tfd:" && info >> word) {
        watched.push_back(fs::read_symlink("/proc/self/fd/" + word, error).string());
      }
    }
  }
  return watched;
}

bool isReactorsOwn(const std::string &target) {
  return target == "anon_inode:[eventfd]" || target == "anon_inode:[timerfd]";
}

// The calling thread's reactor watches nothing but its own wake-up and timer descriptors, and
// holds neither a handler nor any work that would keep it running.
void expectReactorIdle() {
  for (const std::string &target : watchedDescriptors()) {
    EXPECT_TRUE(isReactorsOwn(target)) << "still watched: " << target;
  }
  asio::io_context &io = device::threadIoContext();
  io.restart();
  EXPECT_EQ(io.poll(), 0u) << "a handler was left behind";
  EXPECT_TRUE(io.stopped()) << "work is still outstanding";
}

// One exchange over loopback that ends in a given way; every server it starts is gone when it
// returns, so the descriptors left open are the exchange's alone.
struct CleanupCase {
  const char *name;
  std::function<void()> exchange;
};

void expectAnswer(std::vector<ts::Step> script, bool answered,
                  std::chrono::milliseconds dataWait = kLongWait) {
  ts::ScriptedServer server(std::move(script));
  ReplyLines lines;
  EXPECT_EQ(device::getStatusDocument(ts::statusUrl(server.port()), lines, dataWait), answered);
}

std::vector<CleanupCase> cleanupCases() {
  const std::string head = "HTTP/1.0 200 OK\r\n";
  return {
      {"CompleteReplyKeptOpen",
       [] {
         expectAnswer({ts::send(ts::httpReply("ok")), ts::hold()}, true);
       }},
      {"UntilCloseByReset",
       [head] {
         expectAnswer({ts::send(head + "\r\nab"), ts::pause(50ms), ts::reset()}, true);
       }},
      {"Timeout",
       [head] {
         expectAnswer({ts::send(head), ts::hold()}, false, kShortWait);
       }},
      {"ResetInHeaders",
       [head] {
         expectAnswer({ts::send(head), ts::reset()}, false);
       }},
      {"SendStalls",
       [] {
         // A module that takes the connection but reads nothing of an outsized request.
         ts::ScriptedServer server({ts::pause(5s)}, {.readRequest = false});
         ReplyLines lines;
         const std::string url = ts::statusUrl(server.port()) + std::string(8 * 1024 * 1024, 'p');
         EXPECT_FALSE(device::getStatusDocument(url, lines, kShortWait));
       }},
      {"Refused",
       [] {
         const ts::RefusingPort refusing;
         ReplyLines lines;
         EXPECT_FALSE(device::getStatusDocument(ts::statusUrl(refusing.port()), lines));
       }},
      {"NoPort",
       [] {
         ReplyLines lines;
         EXPECT_FALSE(device::getStatusDocument("http://127.0.0.1:/current_state.xml", lines));
       }},
      {"OutOfMemoryMidBody",
       [head] {
         // An until-close body of 1 MiB that never ends; the fourth large block asked for
         // comes after the first 64 KiB of it, however the body is kept.
         ts::ScriptedServer server(
             {ts::send(head + "\r\n" + std::string(1 << 20, 'x')), ts::hold()});
         ReplyLines lines;
         ts::failLargeAllocation(4, 32 * 1024);
         EXPECT_THROW(device::getStatusDocument(ts::statusUrl(server.port()), lines, kLongWait),
                      std::bad_alloc);
         ts::disarmAllocationFuse();
       }},
      {"DestroyedWithReplyUnread",
       [] {
         ts::ScriptedServer server({ts::send(ts::httpReply(std::string(200000, 'x'))), ts::hold()});
         device::SocketSource connection(kLongWait);
         ASSERT_TRUE(connection.connect("127.0.0.1", std::to_string(server.port())));
         ASSERT_TRUE(connection.send("GET / HTTP/1.0\r\n\r\n"));
         std::array<char, 100> piece;
         EXPECT_EQ(connection.read(piece).status, device::ReadStatus::data);
       }},
  };
}

void PrintTo(const CleanupCase &row, std::ostream *out) {
  *out << row.name;
}

class ExchangeCleanup : public testing::TestWithParam<CleanupCase> {};

TEST_P(ExchangeCleanup, LeavesNothingBehind) {
  // The first exchange on this thread makes its reactor; that one stays.
  expectAnswer({ts::send(ts::httpReply("ok"))}, true);
  const long before = ts::openDescriptors();

  GetParam().exchange();

  EXPECT_EQ(ts::openDescriptors(), before);
  expectReactorIdle();
}

INSTANTIATE_TEST_SUITE_P(EveryOutcome, ExchangeCleanup, testing::ValuesIn(cleanupCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// While one thread waits out a silent module, another runs exchange after exchange, each on its
// own reactor; both reactors go with their threads.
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
    const asio::io_context *silentReactor = nullptr;
    std::thread waiting([&] {
      startTogether();
      silentReactor = &device::threadIoContext();
      ReplyLines lines;
      silentAnswered = device::getStatusDocument(ts::statusUrl(silent.port()), lines, 500ms);
    });
    int answered = 0;
    const asio::io_context *answeringReactor = nullptr;
    std::thread fetching([&] {
      startTogether();
      answeringReactor = &device::threadIoContext();
      for (int call = 0; call < 20; ++call) {
        ReplyLines lines;
        answered += device::getStatusDocument(ts::statusUrl(answering.port()), lines) ? 1 : 0;
      }
    });
    waiting.join();
    fetching.join();

    EXPECT_FALSE(silentAnswered);
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(answering.connections(), 20);
    EXPECT_NE(silentReactor, answeringReactor);
  }
  // Both threads' reactors went with their threads.
  EXPECT_EQ(ts::openDescriptors(), before);
}

} // namespace
