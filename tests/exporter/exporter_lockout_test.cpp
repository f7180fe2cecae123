// No client can lock the exporter out: connections that do not deliver their request in time
// are closed, those over the limit refused, and both counted and logged sparingly. The deadline
// is a parameter, so the flood need not last the real 10 s.
#include "descriptor.h"
#include "password_flood.h"
#include "running_exporter.h"
#include "scripted_server.h"
#include "test_certificates.h"
#include "waits.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using exporter_test::moduleEntry;
using exporter_test::RunningExporter;
using testsupport::Descriptor;
using Clock = std::chrono::steady_clock;

std::optional<std::string> testEnvironment(const std::string &name) {
  if (name == "QX40_TEST_PASSWORD") {
    return std::string("pw");
  }
  return std::nullopt;
}

Descriptor connectTo(unsigned short port) {
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket.get() < 0 ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the exporter");
  }
  return socket;
}

bool sendBytes(const Descriptor &socket, std::string_view bytes) {
  return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

// Waits, bounded by `wait`, until the server has closed `socket`; whatever it sent is dropped.
bool awaitClose(const Descriptor &socket, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    pollfd pending{socket.get(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    if (::poll(&pending, 1, static_cast<int>(left.count()) + 1) == 1) {
      char buffer[4096];
      if (::recv(socket.get(), buffer, sizeof buffer, 0) <= 0) {
        return true;
      }
    }
  }
  return false;
}

// Many clients that each send one byte of a request head now and then, for as long as it lives.
class Trickle {
public:
  Trickle(unsigned short port, int connections, std::chrono::milliseconds every) {
    for (int i = 0; i < connections; ++i) {
      sockets_.push_back(connectTo(port));
      sendBytes(sockets_.back(), "G");
    }
    thread_ = std::thread([this, every] {
      std::unique_lock lock(mutex_);
      while (!stop_.wait_for(lock, every, [this] { return stopping_; })) {
        for (const Descriptor &socket : sockets_) {
          sendBytes(socket, "E"); // fails quietly once the server closed it
        }
      }
    });
  }
  ~Trickle() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  const std::vector<Descriptor> &sockets() const { return sockets_; }

private:
  std::vector<Descriptor> sockets_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

std::uint64_t turnedAway(const RunningExporter &exporter, std::string_view reason) {
  const std::string body = exporter.get("/metrics").body;
  const std::string key =
      "qx40_exporter_connections_turned_away_total{reason=\"" + std::string(reason) + "\"} ";
  const std::size_t at = body.find(key);
  return at == std::string::npos ? ~0ULL : std::stoull(body.substr(at + key.size()));
}

// A flood of more connections than the limit, each trickling its head: once the server has
// cut them all, a health check and a probe answer at once, again and again, while the flood's
// clients go on sending; the log gains one line.
TEST(ExporterServer, NoClientLocksItOut) {
  constexpr int kLimit = 100;
  constexpr int kFlood = 130;
  testsupport::ScriptedServer module(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  exporter::ServerLimits limits;
  limits.connections = kLimit;
  limits.requestDeadline = 1s;
  const RunningExporter exporter("modules:\n" + moduleEntry("plant", module.port()),
                                 testEnvironment, limits);
  const Trickle flood(exporter.port(), kFlood, 100ms);
  for (const Descriptor &socket : flood.sockets()) {
    ASSERT_TRUE(awaitClose(socket, testsupport::kLongWait))
        << "every flooding connection should be cut";
  }
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const auto start = Clock::now();
    EXPECT_EQ(exporter.get("/-/healthy").status, 200);
    EXPECT_NE(exporter.get("/probe?target=plant").body.find("qx40_probe_success 1\n"),
              std::string::npos);
    // A failure bound, not a speed figure.
    EXPECT_LT(Clock::now() - start, 1s);
  }
  EXPECT_EQ(turnedAway(exporter, "connection_limit") + turnedAway(exporter, "request_deadline"),
            static_cast<std::uint64_t>(kFlood));
  // One line of the exporter's, and the few of libmicrohttpd's that a minute lets through.
  const auto lines = exporter.logLines();
  EXPECT_LE(lines.size(), 6u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &line) {
                            return line.starts_with("connections turned away: ");
                          }),
            1);
}

// Between requests a kept-alive connection may stay silent past the request deadline (up to
// the idle timeout), but a request once begun must be in within the deadline.
TEST(ExporterServer, AKeptAliveConnectionMayIdleButNotTrickle) {
  exporter::ServerLimits limits;
  limits.requestDeadline = 100ms;
  const RunningExporter exporter("modules: {}\n", testEnvironment, limits);
  const Descriptor connection = connectTo(exporter.port());
  const std::string request = "GET /-/healthy HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string reply = "qx40-exporter is healthy.\n";
  std::string received;
  auto readReply = [&] {
    received.clear();
    while (!received.ends_with(reply)) {
      pollfd pending{connection.get(), POLLIN, 0};
      char buffer[4096];
      if (::poll(&pending, 1, 10000) != 1) {
        return false;
      }
      const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
      if (got <= 0) {
        return false;
      }
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  };
  ASSERT_TRUE(sendBytes(connection, request));
  ASSERT_TRUE(readReply());
  // Idle for three deadlines: what is shown is that nothing happens meanwhile.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(sendBytes(connection, request));
  ASSERT_TRUE(readReply()) << "an idle kept-alive connection should still be served";

  const auto begun = Clock::now();
  ASSERT_TRUE(sendBytes(connection, "GET /-/hea"));
  EXPECT_TRUE(awaitClose(connection, testsupport::kLongWait)) << "a trickled request should be cut";
  EXPECT_GE(Clock::now() - begun, 100ms);
  const auto lines = exporter.logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "connections turned away: 1, 0 over the limit of 2048 open and 1 with "
                           "no complete request within 0.1 s (said at most once a minute)");
}

// A TLS handshake that trickles in is cut at the deadline like a trickled request head, and
// counted and logged as one.
TEST(ExporterServer, ATrickledTlsHandshakeIsCutAndCounted) {
  const testsupport::TestCertificates certificates;
  const auto web = certificates.dir() / "web.yml";
  std::ofstream(web) << "tls_server_config: {cert_file: server.pem, key_file: server.key}\n";
  exporter::ServerLimits limits;
  limits.requestDeadline = 200ms;
  const RunningExporter exporter("modules: {}\n", testEnvironment, limits, web);
  const Descriptor connection = connectTo(exporter.port());
  // A handshake record's header that promises 512 bytes, then its first bytes one by one.
  ASSERT_TRUE(sendBytes(connection, std::string_view("\x16\x03\x01\x02\x00", 5)));
  bool closed = false;
  for (int sent = 0; sent < 512 && !closed; ++sent) {
    closed = !sendBytes(connection, "\x01") || awaitClose(connection, 20ms);
  }
  EXPECT_TRUE(closed || awaitClose(connection, testsupport::kLongWait));
  const auto lines = exporter.logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "connections turned away: 1, 0 over the limit of 2048 open and 1 with no "
                      "complete request within 0.2 s (said at most once a minute)"),
            lines.end())
      << (lines.empty() ? std::string() : lines.back());
}

// 40 clients sending wrong passwords (10 s in the field; `kFlood` here) while a scraper sends
// the right one: every scrape is answered, and none of them went to the bcrypt checks once
// its password was known right (every check and every refusal is a wrong password's).
TEST(ExporterServer, WrongPasswordsNeverHoldUpTheRightOne) {
  constexpr int kClients = 40;
  constexpr auto kFlood = 500ms;
  const testsupport::ScratchDir dir;
  // htpasswd -nbB alice secret
  const auto web =
      dir.write("web.yml", "basic_auth_users: {alice: "
                           "'$2y$05$lRCCZDNLdOTjMTXEYqSqJ..lWyL1jgUD8vbNsj0S9ySv1a63yUMaS'}\n");
  const RunningExporter exporter("modules: {}\n", testEnvironment, {}, web);
  const std::vector<std::string> right{"Authorization: Basic YWxpY2U6c2VjcmV0"};
  ASSERT_EQ(exporter.get("/-/healthy", right).status, 200);
  const auto security = exporter.web();

  const auto flood = exporter_test::flood(
      kClients, kFlood,
      [&](int client) {
        return exporter
                   .get("/-/healthy",
                        {client % 2 == 0 ? "Authorization: Basic YWxpY2U6Z3Vlc3M="
                                         : "Authorization: Basic bWFsbG9yeTpndWVzcw=="})
                   .status != 401;
      },
      [&] { return exporter.get("/-/healthy", right).status == 200; });
  EXPECT_EQ(flood.rightRefused, 0) << "of " << flood.rightTries;
  EXPECT_EQ(flood.wrongLetIn, 0U);
  const auto counts = security->auth->counts();
  EXPECT_LE(counts.mostAtOnce, exporter::BasicAuth::defaultChecksAtOnce());
  EXPECT_EQ(counts.checked - 1 + counts.refusedBusy, flood.wrongTries);
}

} // namespace
