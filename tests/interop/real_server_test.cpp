#include "device/status_exchange.h"
#include "http_client.h"
#include "http_servers.h"
#include "plain_lines.h"
#include "program_lookup.h"
#include "scratch_dir.h"
#include "status_document.h"
#include "status_url.h"
#include "waits.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using device::ReplyLines;

// Far longer than the ctest limit of these tests: a client that waits for a kept-open
// connection to close, or for a wait to expire, fails by that limit instead of passing late.
using testsupport::kLongWait;
const std::string kPassword = "pelto";
const std::string kMissingTarget = "/no_such_state.xml?pw=" + kPassword;

class RealServer : public testing::TestWithParam<interop::HttpServerKind> {
protected:
  void SetUp() override {
    const auto program = interop::findProgram(GetParam().program);
    if (!program) {
      GTEST_SKIP() << GetParam().program << " is not installed (tools/packages/tests.txt lists it)";
    }
    scratch_.write("www/current_state.xml", document_);
    server_ = interop::startHttpServer(GetParam(), *program, scratch_, scratch_.path() / "www");
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no process was started.
    if (server_.process) {
      server_.process->stop();
    }
  }

  const std::string document_ = testsupport::statusDocument();
  // Declared before `server_`, so it is destroyed later and the directory outlives the server
  // reading from it.
  testsupport::ScratchDir scratch_;
  interop::RunningServer server_{};
};

TEST_P(RealServer, ServesTheStatusDocument) {
  ReplyLines lines{"left from before"};
  ASSERT_TRUE(
      device::getStatusDocument(testsupport::statusUrl(server_.port, kPassword), lines, kLongWait));
  EXPECT_EQ(lines, testsupport::plainReplyLines(document_));
}

TEST_P(RealServer, WrongPathGivesTheServersNotFoundBody) {
  // A second opinion on the page: a bare HTTP/1.0 request, its body as the server sent it.
  const auto plain = testsupport::httpRequest(server_.port, "GET", kMissingTarget, {}, "HTTP/1.0");
  ASSERT_EQ(plain.status, 404) << plain.head;

  ReplyLines lines{"left from before"};
  ASSERT_TRUE(device::getStatusDocument(
      "http://127.0.0.1:" + std::to_string(server_.port) + kMissingTarget, lines, kLongWait));
  EXPECT_EQ(lines, testsupport::plainReplyLines(plain.body));
  EXPECT_NE(device::replyText(lines).find("404"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, testing::ValuesIn(interop::httpServerKinds()),
                         [](const auto &info) { return info.param.name; });

} // namespace
