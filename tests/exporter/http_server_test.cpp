// The generic HTTP layer with a service of the test's own: what reaches it, and what happens
// when it throws.
#include "exporter/http_server.h"
#include "http_client.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace {

// Echoes what it was given; throws where the path says so.
class EchoService : public exporter::HttpService {
public:
  std::unique_ptr<exporter::HttpConnection> connect() override {
    if (refuseConnections) {
      throw std::runtime_error("no connection today");
    }
    return std::make_unique<Connection>();
  }
  void stopping() override {}
  void turnedAway(exporter::TurnedAway) override {}
  std::atomic<bool> refuseConnections = false;

private:
  struct Connection : exporter::HttpConnection {
    int requests = 0;
    exporter::HttpResponse answer(const exporter::HttpRequest &request) override {
      ++requests;
      if (request.path == "/throw") {
        throw std::runtime_error("the handler broke");
      }
      if (request.path == "/throw-int") {
        throw 7;
      }
      std::string body = std::string(request.method) + " " + std::string(request.path);
      for (const std::string_view value : request.arguments("a")) {
        body += " a=" + std::string(value);
      }
      body += " x=" + std::string(request.header("x-test").value_or("none"));
      body += " n=" + std::to_string(requests) + "\n";
      return {200, "text/plain", body, {{"X-Extra", "yes"}}};
    }
  };
};

class HttpServerTest : public ::testing::Test {
protected:
  HttpServerTest() {
    exporter::ListeningSocket socket(exporter::parseListenAddress("127.0.0.1:0"));
    const std::string bound = socket.boundAddress();
    port_ = static_cast<unsigned short>(std::stoul(bound.substr(bound.rfind(':') + 1)));
    server_.emplace(socket, service_, [this](std::string_view line) {
      const std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    });
  }
  std::vector<std::string> logLines() {
    const std::lock_guard lock(mutex_);
    return log_;
  }

  EchoService service_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  unsigned short port_ = 0;
  std::optional<exporter::HttpServer> server_;
};

TEST_F(HttpServerTest, TheServiceGetsTheDecodedRequestAndItsHeadersGoOut) {
  const auto reply =
      testsupport::httpRequest(port_, "GET", "/p%20q?a=1&b=2&a=x%26y", {"X-Test: hello"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "GET /p q a=1 a=x&y x=hello n=1\n");
  EXPECT_EQ(reply.header("X-Extra"), "yes");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain");
}

// Whatever the handler throws is a 500 and one log line, and the server goes on.
TEST_F(HttpServerTest, AThrowingHandlerIsA500AndOneLogLine) {
  for (const std::string path : {"/throw", "/throw-int"}) {
    SCOPED_TRACE(path);
    const auto before = logLines().size();
    const auto reply = testsupport::httpRequest(port_, "GET", path);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "internal error\n");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.back().starts_with("a request failed with a 500: ")) << lines.back();
  }
  EXPECT_EQ(logLines()[0], "a request failed with a 500: the handler broke");
  EXPECT_EQ(testsupport::httpRequest(port_, "GET", "/fine").status, 200);
}

// A connection whose state cannot be made gets a 500 and is closed, with one log line.
TEST_F(HttpServerTest, AConnectionTheServiceCannotTakeIsA500) {
  service_.refuseConnections = true;
  EXPECT_EQ(testsupport::httpRequest(port_, "GET", "/").status, 500);
  service_.refuseConnections = false;
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front(), "a new connection cannot be served: no connection today");
  EXPECT_EQ(testsupport::httpRequest(port_, "GET", "/").status, 200);
}

} // namespace
