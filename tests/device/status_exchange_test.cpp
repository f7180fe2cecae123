#include "device/reply_lines.h"
#include "device/request.h"
#include "device/status_exchange.h"
#include "refusing_port.h"
#include "request_tail.h"
#include "scripted_server.h"
#include "status_url.h"
#include "waits.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace ts = testsupport;
using namespace std::chrono_literals;
using device::ReplyLines;
using ts::kLongWait; // the servers below hold longer than this
using ts::kShortWait;

const std::string kHead = "HTTP/1.0 200 OK\r\n";

struct SocketCase {
  const char *name;
  std::vector<ts::Step> script;
  std::chrono::milliseconds dataWait;
  std::optional<std::string> body; // nullopt: the exchange answers false
};

std::vector<SocketCase> socketCases() {
  const std::string document = ts::statusDocument();
  const std::string chunked = ts::chunkedReply(document, {document.size() / 2});
  const std::string lengthShort = kHead + "Content-Length: 900\r\n\r\n" + document.substr(0, 100);
  std::vector<ts::Step> slowPieces{ts::send(kHead + "\r\n")};
  for (int piece = 0; piece < 6; ++piece) {
    slowPieces.push_back(ts::pause(300ms));
    slowPieces.push_back(ts::send("piece " + std::to_string(piece) + "\r\n"));
  }
  return {
      {"LengthThenClose", {ts::send(ts::httpReply(document))}, kLongWait, document},
      {"LengthKeptOpen", {ts::send(ts::httpReply(document)), ts::hold()}, kLongWait, document},
      {"ChunkedKeptOpen", {ts::send(chunked), ts::hold()}, kLongWait, document},
      {"NoContentKeptOpen", {ts::send("HTTP/1.0 204 No Content\n\n"), ts::hold()}, kLongWait, ""},
      {"NotFoundBody",
       {ts::send(ts::httpReply("<html>Not Found</html>", "404 Not Found")), ts::hold()},
       kLongWait,
       "<html>Not Found</html>"},
      {"ContinueThenOk",
       {ts::send("HTTP/1.1 100 Continue\r\n\r\n"), ts::pause(100ms),
        ts::send(ts::httpReply("ok\r\n")), ts::hold()},
       kLongWait,
       "ok\r\n"},
      {"UntilCloseByClose", {ts::send(kHead + "\r\na\nb"), ts::close()}, kLongWait, "a\nb"},
      {"UntilCloseByReset",
       {ts::send(kHead + "\r\na\r\nb\r\n"), ts::pause(300ms), ts::reset()},
       kLongWait,
       "a\r\nb\r\n"},
      {"NoStatusLineByClose",
       {ts::send("\r\n\r\n" + document), ts::close()},
       kLongWait,
       document.substr(document.find('<'))},
      {"EveryWaitBoundedOnItsOwn", slowPieces, 1000ms,
       "piece 0\r\npiece 1\r\npiece 2\r\npiece 3\r\npiece 4\r\npiece 5\r\n"},

      {"CloseWithoutData", {ts::close()}, kLongWait, std::nullopt},
      {"ResetWithoutData", {ts::reset()}, kLongWait, std::nullopt},
      {"SilentModule", {ts::hold()}, kShortWait, std::nullopt},
      {"StallInHeaders",
       {ts::send(kHead + "Content-Length: 5\r\n"), ts::hold()},
       kShortWait,
       std::nullopt},
      {"CloseInHeaders",
       {ts::send(kHead + "Content-Length: 5\r\n"), ts::close()},
       kLongWait,
       std::nullopt},
      {"LengthShortThenClose", {ts::send(lengthShort), ts::close()}, kLongWait, std::nullopt},
      {"LengthShortThenReset",
       {ts::send(lengthShort), ts::pause(100ms), ts::reset()},
       kLongWait,
       std::nullopt},
      {"LengthShortThenStall", {ts::send(lengthShort), ts::hold()}, kShortWait, std::nullopt},
      {"HugeLengthShort",
       {ts::send(kHead + "Content-Length: 1000000000000000\r\n\r\nhello"), ts::close()},
       kLongWait,
       std::nullopt},
      {"ChunkedEndsEarly",
       {ts::send(chunked.substr(0, 300)), ts::close()},
       kLongWait,
       std::nullopt},
      {"UntilCloseStalls", {ts::send(kHead + "\r\nabc"), ts::hold()}, kShortWait, std::nullopt},
  };
}

class ExchangeOverLoopback : public testing::TestWithParam<SocketCase> {};

TEST_P(ExchangeOverLoopback, JudgesReply) {
  const SocketCase &row = GetParam();
  ts::ScriptedServer server(row.script, {.deadline = 40s});
  ReplyLines lines{"left from before"};
  const std::string url = ts::statusUrl(server.port());

  const auto started = std::chrono::steady_clock::now();
  const bool complete = device::getStatusDocument(url, lines, row.dataWait);
  const auto took = std::chrono::steady_clock::now() - started;

  ASSERT_EQ(complete, row.body.has_value());
  EXPECT_EQ(lines, row.body ? device::bodyLines(*row.body) : ReplyLines{"left from before"});
  if (row.body && row.dataWait == kLongWait) {
    // A complete reply ends the exchange at once, even while the module keeps the line open.
    EXPECT_LT(took, kLongWait);
  }
  EXPECT_EQ(server.request(), device::composeRequest(device::splitUrl(url)));
  EXPECT_EQ(server.connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, ExchangeOverLoopback, testing::ValuesIn(socketCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExchangeRequest, SendsPasswordExactlyAsTyped) {
  ts::ScriptedServer server({ts::send(ts::httpReply("ok"))});
  ReplyLines lines;
  ASSERT_TRUE(device::getStatusDocument(ts::statusUrl(server.port(), "a b&c#d?e/f@g%"), lines));
  EXPECT_EQ(server.request(), "GET /current_state.xml?pw=a b&c#d?e/f@g% HTTP/1.0\r\n"
                              "Host: 127.0.0.1:" +
                                  std::to_string(server.port()) + "\r\n" + kRequestTail);
  EXPECT_EQ(lines, ReplyLines{"ok"});
}

TEST(ExchangeRequest, EmptyAddressGoesToLocalhost) {
  ts::ScriptedServer server({ts::send(ts::httpReply("ok"))});
  ReplyLines lines;
  ASSERT_TRUE(device::getStatusDocument(ts::statusUrl(server.port(), "", ""), lines));
  EXPECT_EQ(server.request(), "GET /current_state.xml?pw= HTTP/1.0\r\n"
                              "Host: localhost:" +
                                  std::to_string(server.port()) + "\r\n" + kRequestTail);
}

TEST(ExchangeRequest, Ipv6LoopbackInBrackets) {
  std::optional<ts::ScriptedServer> server;
  try {
    server.emplace(std::vector{ts::send(ts::httpReply("ok"))}, ts::ServerOptions{.ipv6 = true});
  } catch (const std::runtime_error &error) {
    GTEST_SKIP() << error.what();
  }
  ReplyLines lines;
  ASSERT_TRUE(device::getStatusDocument(ts::statusUrl(server->port(), "x", "[::1]"), lines));
  EXPECT_EQ(server->request(), "GET /current_state.xml?pw=x HTTP/1.0\r\n"
                               "Host: [::1]:" +
                                   std::to_string(server->port()) + "\r\n" + kRequestTail);
  EXPECT_EQ(lines, ReplyLines{"ok"});
}

TEST(ExchangeConnection, RefusedConnectionFails) {
  const ts::RefusingPort refusing;
  ReplyLines lines{"kept"};
  EXPECT_FALSE(device::getStatusDocument(ts::statusUrl(refusing.port()), lines));
  EXPECT_EQ(lines, ReplyLines{"kept"});
}

// A module that takes the connection but never reads must not hold the caller for ever while
// an outsized request is being sent.
TEST(ExchangeConnection, SendToModuleThatNeverReadsIsBounded) {
  ts::ScriptedServer server({ts::pause(25s)}, {.readRequest = false, .deadline = 25s});
  ReplyLines lines{"kept"};
  const std::string password(32 * 1024 * 1024, 'p');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      device::getStatusDocument(ts::statusUrl(server.port(), password), lines, kShortWait));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongWait / 2);
  EXPECT_EQ(lines, ReplyLines{"kept"});
}

// The other side of the same rule: a module that reads a large request slowly but steadily, all
// of it within the data wait, gets the whole of it. Its reply is there from the start, so only
// the send is timed.
TEST(ExchangeConnection, SendToModuleThatReadsSteadilyGoesOn) {
  ts::ScriptedServer server({ts::send(ts::httpReply("ok")), ts::readSlowly(64 * 1024, 2ms)},
                            {.readRequest = false, .deadline = 25s});
  ReplyLines lines;
  const std::string password(4 * 1024 * 1024, 'p');
  EXPECT_TRUE(device::getStatusDocument(ts::statusUrl(server.port(), password), lines, 10s));
  EXPECT_EQ(lines, ReplyLines{"ok"});
}

// The head, then one byte every `gap`, `count` times: each wait is short, the whole is not.
std::vector<ts::Step> trickle(const std::string &head, int count, std::chrono::milliseconds gap) {
  std::vector<ts::Step> script{ts::send(head)};
  for (int byte = 0; byte < count; ++byte) {
    script.push_back(ts::pause(gap));
    script.push_back(ts::send("x"));
  }
  return script;
}

TEST(ExchangeDeadline, TrickleIsCutOffAtTheDeadline) {
  ts::ScriptedServer server(trickle(kHead + "\r\n", 200, 50ms));
  device::StatusExchange exchange(kLongWait);
  ReplyLines lines{"kept"};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(server.port()), lines, started + 500ms));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(lines, ReplyLines{"kept"});
}

// A listener whose queue is full takes no more connections: the next connect stays under way,
// the request cannot go, and the deadline ends the exchange.
TEST(ExchangeDeadline, ConnectNeverAnsweredEndsAtTheDeadline) {
  asio::io_context io;
  asio::ip::tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0});
  listener.listen(0);
  asio::ip::tcp::socket filler(io);
  filler.connect(listener.local_endpoint());
  device::StatusExchange exchange(kLongWait);
  ReplyLines lines{"kept"};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(listener.local_endpoint().port()), lines,
                                          started + kShortWait));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLongWait / 2);
  EXPECT_EQ(lines, ReplyLines{"kept"});
}

TEST(ExchangeDeadline, ReplyWithinTheDeadlineIsWhole) {
  ts::ScriptedServer server(trickle(kHead + "\r\n", 5, 20ms));
  device::StatusExchange exchange(kLongWait);
  ReplyLines lines;
  EXPECT_TRUE(exchange.getStatusDocument(ts::statusUrl(server.port()), lines,
                                         std::chrono::steady_clock::now() + kLongWait));
  EXPECT_EQ(lines, ReplyLines{"xxxxx"});
}

TEST(ExchangeDeadline, PassedDeadlineGivesFalse) {
  ts::ScriptedServer server({ts::send(ts::httpReply("ok"))}, {.deadline = 3s});
  device::StatusExchange exchange(kLongWait);
  ReplyLines lines{"kept"};
  EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(server.port()), lines,
                                          std::chrono::steady_clock::now() - 1ms));
  EXPECT_EQ(lines, ReplyLines{"kept"});
}

// One object, one exchange after another, whatever the one before came to.
TEST(ExchangeObject, ReusedAfterEveryOutcome) {
  device::StatusExchange exchange(kShortWait);
  const ts::ScriptedServer silent({ts::hold()});
  const ts::ScriptedServer answering({ts::send(ts::httpReply("ok"))});
  for (int round = 0; round < 3; ++round) {
    ReplyLines lines;
    EXPECT_FALSE(exchange.getStatusDocument(ts::statusUrl(silent.port()), lines));
    EXPECT_TRUE(exchange.getStatusDocument(ts::statusUrl(answering.port()), lines));
    EXPECT_EQ(lines, ReplyLines{"ok"});
  }
  EXPECT_EQ(answering.connections(), 3);
}

TEST(ExchangeConnection, UnusableAddressesSendNothing) {
  ts::ScriptedServer server({ts::send(ts::httpReply("ok"))}, {.deadline = 3s});
  const std::string port = std::to_string(server.port());
  const std::string urls[] = {
      "http://127.0.0.1:/current_state.xml?pw=",
      // The system resolver would wrap this number round onto the server's port.
      "http://127.0.0.1:" + std::to_string(server.port() + 65536) + "/current_state.xml?pw=",
      // An address text with a port of its own, and one with a scheme of its own.
      "http://127.0.0.1:" + port + ":9696/current_state.xml?pw=",
      "http://http://127.0.0.1:" + port + ":9696/current_state.xml?pw=",
      // A line break would end the request line early and add lines to the request.
      "http://127.0.0.1:" + port + "/current_state.xml?pw=x\r\nX-Injected: 1",
      "http://127.0.0.1:" + port + "/current_state.xml?pw=x\ny",
      // A host that cannot be resolved: a label longer than 63 bytes, which the resolver turns
      // down without asking a name server.
      "http://" + std::string(64, 'a') + ".test:" + port + "/current_state.xml?pw=",
      // A NUL would cut the address to one that answers.
      "http://127.0.0.1" + std::string("\0x", 2) + ":" + port + "/current_state.xml?pw=",
  };
  for (const auto &url : urls) {
    ReplyLines lines;
    EXPECT_FALSE(device::getStatusDocument(url, lines)) << url;
  }
  EXPECT_EQ(server.connections(), 0);
}

} // namespace
