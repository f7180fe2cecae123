// Runs qx40-sim as a child process in each of its reply modes and checks that the monitor's
// exchange and extraction read back exactly the readings the simulator served.
#include "child_process.h"
#include "device/status_exchange.h"
#include "loopback_connection.h"
#include "qx40_version.h"
#include "readings/reading_extraction.h"
#include "same_columns.h"
#include "scratch_dir.h"
#include "sim_process.h"
#include "sim_record.h"
#include "under_wine.h"
#include "waits.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <charconv>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string_view>

namespace {

using namespace std::chrono_literals;
using testsupport::expectSameColumns;
using testsupport::kLongWait;
using testsupport::LoopbackConnection;
using testsupport::SimProcess;

// For modules that may not answer: one that does not runs it out, one that does answers well
// within it.
constexpr auto kShortDataWait = 1s;
// startSim passes no password of its own, so the password in this target has to be the one the
// simulator takes by default. Tests that set --password bring their own target.
const std::string kStatusTarget = "/current_state.xml?pw=pelto";
// A request as raw bytes, for tests that must see the reply unparsed. Its line ends stay CR LF
// whatever line ends the reply mode uses, and the empty line at the end completes it.
const std::string kStatusRequest = "GET " + kStatusTarget + " HTTP/1.0\r\n\r\n";

class SimTest : public testing::Test {
protected:
  void TearDown() override {
    // Command-line tests and a skipped IPv6 test never call startSim, so there may be no simulator
    // to stop here.
    if (sim_) {
      EXPECT_TRUE(testsupport::stoppedCleanly(*sim_)) << "qx40-sim should end cleanly when asked";
    }
  }

  // On a free port, with a deadline of its own and a record of what it serves.
  void startSim(const std::vector<std::string> &options) {
    auto arguments = options;
    // The caller's options end up between these and --record. Port 0 leaves the choice of port to
    // the system, so tests can run side by side, and --exit-after ends a simulator that outlives
    // its test.
    arguments.insert(arguments.begin(), {"--port", "0", "--exit-after", "60"});
    arguments.insert(arguments.end(), {"--record", recordFile().string()});
    sim_.emplace(arguments);
  }

  // Call only after startSim: the port is read from the running simulator, and sim_ is empty
  // before that.
  std::string url(const std::string &target = kStatusTarget) const {
    return "http://127.0.0.1:" + std::to_string(sim_->port()) + target;
  }

  std::filesystem::path recordFile() const { return scratch_.path() / "record.txt"; }

  std::vector<readings::ReadingColumns> recorded() const {
    // A missing file counts as no documents, so tests of pages that are not recorded can simply
    // expect an empty result.
    if (!std::filesystem::exists(recordFile())) {
      return {};
    }
    return sim_test::recordedDocuments(recordFile());
  }

  // One exchange that must succeed; returns its reply lines.
  device::ReplyLines fetch(const std::string &target = kStatusTarget) const {
    device::ReplyLines lines;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only work in functions
    // returning void. After a failure the caller goes on with whatever lines hold, and its own
    // checks then fail as well.
    EXPECT_TRUE(device::getStatusDocument(url(target), lines, kLongWait));
    return lines;
  }

  // Members are destroyed in reverse order, so the simulator object goes before the directory that
  // holds its record file. Keep scratch_ declared first.
  testsupport::ScratchDir scratch_;
  std::optional<SimProcess> sim_;
};

// --- every line-end and body mode -----------------------------------------------------------

enum class Framing { length, chunked, untilClose, bare };

// One way of starting the simulator and the reply it must then give. lineEnd and framing also
// steer how the raw reply is read, so a wrong value makes the read run out of time or stop at the
// wrong place.
struct SimMode {
  const char *label;
  std::vector<std::string> options;
  std::string lineEnd;
  Framing framing;
  std::string statusLine; // empty for a bare document
  bool keepsOpen;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages;
// without it, it would dump the bytes of the struct.
void PrintTo(const SimMode &mode, std::ostream *out) {
  *out << mode.label;
}

// Gives the distinct kinds of line break in the text, not their number: "a\r\nb\nc" gives CR LF
// and LF, and text without a break gives an empty set.
std::set<std::string> lineBreakKinds(std::string_view text) {
  std::set<std::string> kinds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pair is tested before the single characters; otherwise each CR LF would be counted as a
    // lone CR and a lone LF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      kinds.insert("\r\n");
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      kinds.insert(std::string(1, text[i]));
    }
  }
  return kinds;
}

// The number at the start of `text`, in `base`; empty when there is none.
std::optional<std::size_t> leadingNumber(std::string_view text, int base = 10) {
  std::size_t number = 0;
  // from_chars stops at the first character that is no digit in the base, so "120\r\n" gives 120
  // and, in base 16, "1a\r\n" gives 26. It skips no leading space, and a number too large for
  // size_t comes back as an error, hence as empty.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return number;
}

// The sizes of the chunks of a chunked body, ending with the 0 of its last chunk; empty when
// the framing does not add up to exactly the whole body.
std::vector<std::size_t> chunkSizes(std::string_view body, std::string_view lineEnd) {
  // Each round takes one size line, its data and the line end after the data. With CR LF,
  // "5\r\nhello\r\n0\r\n\r\n" first loses "5\r\n" and "hello\r\n", then "0\r\n" and the final
  // "\r\n", and gives 5 and 0.
  std::vector<std::size_t> sizes;
  while (!body.empty()) {
    const auto sizeEnd = body.find(lineEnd);
    const auto parsed = leadingNumber(body.substr(0, sizeEnd), 16);
    // Without a line end sizeEnd is npos, and the substr above has taken the whole rest. Returning
    // here keeps npos out of the arithmetic below.
    if (sizeEnd == std::string_view::npos || !parsed) {
      return {};
    }
    const std::size_t size = *parsed;
    sizes.push_back(size);
    body.remove_prefix(sizeEnd + lineEnd.size());
    // The length is tested first because substr throws when its start lies beyond the end. A chunk
    // whose data has only partly arrived is turned away here.
    if (body.size() < size + lineEnd.size() || body.substr(size, lineEnd.size()) != lineEnd) {
      return {};
    }
    body.remove_prefix(size + lineEnd.size());
    if (size == 0) {
      // The empty line after the last chunk has been removed by now, so any bytes left over do not
      // belong to this body and make the result empty.
      return body.empty() ? sizes : std::vector<std::size_t>{};
    }
  }
  // Reached when the body runs out before a chunk of size 0, and for an empty body. Since a
  // complete body yields at least the final 0, an empty result always means incomplete or
  // malformed.
  return {};
}

// True once `bytes` hold one whole reply as its own head frames it: the length it gives, or
// chunks up to the last one. A reply with neither is whole only when the server closes.
bool wholeReply(std::string_view bytes, std::string_view lineEnd) {
  // The head ends at the first empty line, which is two line ends in a row in the mode's own
  // style.
  const auto headEnd = bytes.find(std::string(lineEnd) + std::string(lineEnd));
  if (headEnd == std::string_view::npos) {
    return false;
  }
  // The head keeps the line end of its last header, while the body starts after the empty line:
  // with CR LF the body begins 4 bytes past headEnd.
  const auto head = bytes.substr(0, headEnd + lineEnd.size());
  const auto body = bytes.substr(headEnd + 2 * lineEnd.size());
  // chunkSizes gives nothing until the last chunk is complete, so a partly received body reads as
  // not whole and the caller goes on receiving.
  if (head.find("Transfer-Encoding: chunked") != std::string_view::npos) {
    return !chunkSizes(body, lineEnd).empty();
  }
  const auto lengthHeader = head.find("Content-Length: ");
  const auto length = lengthHeader == std::string_view::npos
                          ? std::nullopt
                          : leadingNumber(head.substr(lengthHeader + 16));
  // The 16 above is the length of "Content-Length: ", so the number is read from right behind it.
  // Without a usable length the answer stays false. Surplus bytes still count as whole here;
  // RawReplyIsFramedAsTheModeSays compares the length exactly.
  return length && body.size() >= *length;
}

// One reply to one request, read as the mode frames it.
LoopbackConnection::Received exchangeRaw(LoopbackConnection &connection, const SimMode &mode) {
  connection.send(kStatusRequest);
  // These two framings carry no end mark, so only the close tells that the reply is complete. The
  // others stop as soon as the reply is whole, which lets the caller see whether the connection
  // was still open at that point.
  if (mode.framing == Framing::untilClose || mode.framing == Framing::bare) {
    return connection.receiveUntilClose(kLongWait);
  }
  return connection.receive(
      [&mode](std::string_view bytes) { return wholeReply(bytes, mode.lineEnd); }, kLongWait);
}

class SimModeTest : public SimTest, public testing::WithParamInterface<SimMode> {};

TEST_P(SimModeTest, ExchangeAndExtractionGiveTheRecordedReadings) {
  startSim(GetParam().options);
  const auto lines = fetch();
  const auto documents = recorded();
  // Exactly one: the exchange must get its answer with a single request, without asking again.
  // ASSERT, since front() on an empty vector is undefined.
  ASSERT_EQ(documents.size(), 1U);
  expectSameColumns(readings::extractReadings(device::replyText(lines)), documents.front());
}

TEST_P(SimModeTest, RawReplyIsFramedAsTheModeSays) {
  const auto &mode = GetParam();
  startSim(mode.options);
  LoopbackConnection connection(sim_->port());
  const auto reply = exchangeRaw(connection, mode);

  // Equality with a set of one covers head, chunk framing and document together: a single stray LF
  // in a CR reply would add a second kind and fail.
  EXPECT_EQ(lineBreakKinds(reply.bytes), std::set<std::string>{mode.lineEnd});
  const bool endsByClose = mode.framing == Framing::untilClose || mode.framing == Framing::bare;
  if (mode.keepsOpen) {
    // Still open: the same connection answers again.
    EXPECT_FALSE(reply.closedByPeer);
    // Only the sizes are compared, because the analog values change from one request to the next
    // and the bytes need not match.
    EXPECT_EQ(exchangeRaw(connection, mode).bytes.size(), reply.bytes.size());
  } else if (endsByClose) {
    // The close is the reply's end: it was read up to it, and nothing is read after it.
    EXPECT_TRUE(reply.closedByPeer);
  } else {
    // A framed reply is whole by its framing; the close follows with nothing in between.
    EXPECT_FALSE(reply.closedByPeer);
    // Reading on after a whole reply shows that the server sends nothing beyond its framing before
    // it closes.
    const auto rest = connection.receiveUntilClose(kLongWait);
    EXPECT_TRUE(rest.closedByPeer);
    EXPECT_EQ(rest.bytes, "");
  }
  // A bare document has no head, so the checks below do not apply to it and the test ends here.
  if (mode.framing == Framing::bare) {
    EXPECT_TRUE(reply.bytes.starts_with("<?xml")) << reply.bytes.substr(0, 40);
    return;
  }
  const auto headEnd = reply.bytes.find(mode.lineEnd + mode.lineEnd);
  // ASSERT, because the offsets below are computed from headEnd and would be meaningless with
  // npos.
  ASSERT_NE(headEnd, std::string::npos);
  const auto head = reply.bytes.substr(0, headEnd + mode.lineEnd.size());
  const auto body = reply.bytes.substr(headEnd + 2 * mode.lineEnd.size());
  // The line end is part of the comparison, so a longer reason phrase would fail too.
  EXPECT_TRUE(head.starts_with(mode.statusLine + mode.lineEnd)) << head;
  EXPECT_NE(head.find("Content-Type: text/xml" + mode.lineEnd), std::string::npos) << head;

  const auto lengthHeader = head.find("Content-Length: ");
  const bool isChunked = head.find("Transfer-Encoding: chunked") != std::string::npos;
  switch (mode.framing) {
  case Framing::length:
    ASSERT_NE(lengthHeader, std::string::npos) << head;
    // An optional is compared with a plain size here, so an unreadable number fails the check
    // instead of throwing.
    EXPECT_EQ(leadingNumber(head.substr(lengthHeader + 16)), body.size());
    EXPECT_FALSE(isChunked);
    break;
  case Framing::chunked:
    EXPECT_TRUE(isChunked) << head;
    EXPECT_EQ(lengthHeader, std::string::npos);
    // The count includes the closing 0, so more than 2 means at least two chunks with data. A
    // document sent as one chunk would not show that chunks are joined properly.
    EXPECT_GT(chunkSizes(body, mode.lineEnd).size(), 2U) << "several chunks and the last one";
    break;
  case Framing::untilClose:
  // Bare replies have returned above; the case is listed so that the switch names every framing.
  case Framing::bare:
    EXPECT_EQ(lengthHeader, std::string::npos) << head;
    EXPECT_FALSE(isChunked);
    break;
  }
}

// The first nine rows cross three line ends with three body modes. The rows that leave out
// --line-ends or --body expect the defaults, CR LF and a length. Chunked and keep-open replies
// announce HTTP/1.1, the other replies with a status line HTTP/1.0.
const SimMode kModes[] = {
    {"crlf_length",
     {"--line-ends", "crlf", "--body", "length"},
     "\r\n",
     Framing::length,
     "HTTP/1.0 200 OK",
     false},
    {"crlf_chunked",
     {"--line-ends", "crlf", "--body", "chunked"},
     "\r\n",
     Framing::chunked,
     "HTTP/1.1 200 OK",
     false},
    {"crlf_close",
     {"--line-ends", "crlf", "--body", "close"},
     "\r\n",
     Framing::untilClose,
     "HTTP/1.0 200 OK",
     false},
    {"lf_length",
     {"--line-ends", "lf", "--body", "length"},
     "\n",
     Framing::length,
     "HTTP/1.0 200 OK",
     false},
    {"lf_chunked",
     {"--line-ends", "lf", "--body", "chunked"},
     "\n",
     Framing::chunked,
     "HTTP/1.1 200 OK",
     false},
    {"lf_close",
     {"--line-ends", "lf", "--body", "close"},
     "\n",
     Framing::untilClose,
     "HTTP/1.0 200 OK",
     false},
    {"cr_length",
     {"--line-ends", "cr", "--body", "length"},
     "\r",
     Framing::length,
     "HTTP/1.0 200 OK",
     false},
    {"cr_chunked",
     {"--line-ends", "cr", "--body", "chunked"},
     "\r",
     Framing::chunked,
     "HTTP/1.1 200 OK",
     false},
    {"cr_close",
     {"--line-ends", "cr", "--body", "close"},
     "\r",
     Framing::untilClose,
     "HTTP/1.0 200 OK",
     false},
    {"keep_open_length", {"--keep-open"}, "\r\n", Framing::length, "HTTP/1.1 200 OK", true},
    {"keep_open_chunked",
     {"--keep-open", "--body", "chunked"},
     "\r\n",
     Framing::chunked,
     "HTTP/1.1 200 OK",
     true},
    {"no_status_line_crlf", {"--no-status-line"}, "\r\n", Framing::bare, "", false},
    {"no_status_line_lf",
     {"--no-status-line", "--line-ends", "lf"},
     "\n",
     Framing::bare,
     "",
     false},
    {"delay", {"--delay", "300"}, "\r\n", Framing::length, "HTTP/1.0 200 OK", false},
};

// The label becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SimModeTest, testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.label); });

// --- what the request target and password decide --------------------------------------------

enum class Answer { statusDocument, loginPage, notFound };

// The password the simulator is started with and the target then asked for are separate fields, so
// that they can differ.
struct TargetCase {
  const char *label;
  std::string simPassword;
  std::string target;
  Answer answer;
};

void PrintTo(const TargetCase &target, std::ostream *out) {
  *out << target.label;
}

class SimTargetTest : public SimTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(SimTargetTest, AnswersWithThePageTheTargetCallsFor) {
  const auto &target = GetParam();
  startSim({"--password", target.simPassword});
  // fetch expects the exchange to succeed for all three answers: a login page or a not-found reply
  // is still a complete reply, and only its content tells them apart.
  const auto lines = fetch(target.target);
  const std::string_view replyText = device::replyText(lines);
  const bool success = replyText.find("<DigitalInput1>") != std::string::npos;
  const bool login = replyText.find("<LoginKey>") != std::string::npos;
  // Only status documents are expected in the record, so its length shows independently of the
  // reply text which page was served.
  const auto documents = recorded();
  switch (target.answer) {
  case Answer::statusDocument:
    EXPECT_TRUE(success);
    EXPECT_FALSE(login);
    ASSERT_EQ(documents.size(), 1U);
    expectSameColumns(readings::extractReadings(replyText), documents.front());
    break;
  case Answer::loginPage:
    EXPECT_FALSE(success) << replyText;
    EXPECT_TRUE(login) << replyText;
    EXPECT_TRUE(documents.empty());
    break;
  case Answer::notFound:
    EXPECT_FALSE(success) << replyText;
    EXPECT_FALSE(login) << replyText;
    EXPECT_TRUE(documents.empty());
    break;
  }
}

// The password has to match exactly: a prefix, a longer text and another case all lead to the
// login page. The row with symbols writes the password unescaped in the target, so characters such
// as '&', '#' and '?' must count as part of it. A wrong path is not found whatever the password.
const TargetCase kTargets[] = {
    {"right_password", "pelto", "/current_state.xml?pw=pelto", Answer::statusDocument},
    {"password_with_space_and_symbols", "a b&c#d?e/f@g%", "/current_state.xml?pw=a b&c#d?e/f@g%",
     Answer::statusDocument},
    {"wrong_password", "pelto", "/current_state.xml?pw=wrong", Answer::loginPage},
    {"prefix_of_the_password", "pelto", "/current_state.xml?pw=pelt", Answer::loginPage},
    {"password_and_more", "pelto", "/current_state.xml?pw=peltoo", Answer::loginPage},
    {"password_in_other_case", "pelto", "/current_state.xml?pw=PELTO", Answer::loginPage},
    {"no_password", "pelto", "/current_state.xml", Answer::loginPage},
    {"other_path", "pelto", "/index.html", Answer::notFound},
    {"root", "pelto", "/", Answer::notFound},
};

INSTANTIATE_TEST_SUITE_P(Targets, SimTargetTest, testing::ValuesIn(kTargets),
                         [](const auto &info) { return std::string(info.param.label); });

// --- replies that never complete ------------------------------------------------------------

class SimBrokenReplyTest : public SimTest,
                           public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(SimBrokenReplyTest, ExchangeFailsAndLeavesTheLinesAlone) {
  startSim(GetParam());
  // The marker line shows that a failed exchange neither clears the caller's lines nor leaves part
  // of a reply in them.
  device::ReplyLines lines{"before"};
  EXPECT_FALSE(device::getStatusDocument(url(), lines, kShortDataWait));
  EXPECT_EQ(lines, device::ReplyLines{"before"});
}

// A stall ends by the data wait, a reset by the connection breaking off. With --body close no
// length reveals that data is missing, so silence must not be taken for the end of the reply.
INSTANTIATE_TEST_SUITE_P(PartialReplies, SimBrokenReplyTest,
                         testing::Values(std::vector<std::string>{"--stall"},
                                         std::vector<std::string>{"--stall", "--body", "close"},
                                         std::vector<std::string>{"--reset"},
                                         std::vector<std::string>{"--reset", "--body", "chunked"}));

// --- serving over time ----------------------------------------------------------------------

TEST_F(SimTest, EveryRequestGetsFreshValuesThatTheExtractionFollows) {
  startSim({});
  const auto first = readings::extractReadings(device::replyText(fetch()));
  const auto second = readings::extractReadings(device::replyText(fetch()));
  const auto documents = recorded();
  ASSERT_EQ(documents.size(), 2U);
  // The record is in serving order, so each reply is compared with its own entry and a mix-up of
  // the two would show.
  expectSameColumns(first, documents[0]);
  expectSameColumns(second, documents[1]);
  EXPECT_NE(first.aiValue, second.aiValue) << "analog values drift with every request";
  EXPECT_EQ(first.diName, second.diName);
}

TEST_F(SimTest, IdleConnectionsDoNotHoldUpOthers) {
  startSim({});
  LoopbackConnection silent(sim_->port());
  LoopbackConnection halfRequest(sim_->port());
  // The request line is there but the empty line that would complete the request is not. Both
  // connections stay open while fetch runs, so a server that handled one connection at a time
  // would never get to it.
  halfRequest.send("GET /current_state.xml?pw=pelto HTTP/1.0\r\n");
  EXPECT_NE(device::replyText(fetch()).find("<DigitalInput1>"), std::string::npos);
}

TEST_F(SimTest, KeepOpenAnswersFurtherRequestsOnTheSameConnection) {
  startSim({"--keep-open"});
  LoopbackConnection connection(sim_->port());
  for (int request = 0; request < 2; ++request) {
    connection.send(kStatusRequest);
    const auto reply = connection.receive(
        [](std::string_view bytes) { return wholeReply(bytes, "\r\n"); }, kLongWait);
    EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(reply.closedByPeer);
  }
  // Both replies over the one connection must have been recorded as separate documents.
  EXPECT_EQ(recorded().size(), 2U);
}

bool ipv6LoopbackAvailable() {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  std::error_code error;
  // The error_code overloads report failure without throwing. Opening a v6 socket can work on a
  // machine that has no ::1 address, so the bind to it is what settles the answer; port 0 avoids a
  // clash with a port in use.
  socket.open(asio::ip::tcp::v6(), error);
  if (!error) {
    socket.bind({asio::ip::address_v6::loopback(), 0}, error);
  }
  return !error;
}

TEST_F(SimTest, ListensOnIpv6Loopback) {
  if (!ipv6LoopbackAvailable()) {
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  startSim({"--bind", "::1"});
  // An IPv6 address stands in brackets, which keep its colons apart from the one before the port.
  EXPECT_EQ(sim_->readyLine(), "qx40-sim listening on [::1]:" + std::to_string(sim_->port()));
  device::ReplyLines lines;
  ASSERT_TRUE(device::getStatusDocument(
      "http://[::1]:" + std::to_string(sim_->port()) + kStatusTarget, lines, kLongWait));
  ASSERT_EQ(recorded().size(), 1U);
  expectSameColumns(readings::extractReadings(device::replyText(lines)), recorded().front());
}

// --- a site of modules in one process -------------------------------------------------------

class SimSiteTest : public testing::Test {
protected:
  void TearDown() override {
    if (site_) {
      // stop() is the left operand, so it runs under Wine as well; there only its exit status is
      // disregarded.
      EXPECT_TRUE(site_->stop() == 0 || testsupport::runningUnderWine());
    }
  }

  // Takes the options by value because it adds to them. The module count goes both to the
  // simulator and to SimProcess, and the two must agree.
  void startSite(unsigned modules, std::vector<std::string> options) {
    options.insert(options.end(), {"--record", recordFile().string()});
    options.insert(options.begin(),
                   {"--modules", std::to_string(modules), "--port", "0", "--exit-after", "60"});
    site_.emplace(options, modules);
  }

  // Modules are numbered from 1, as in --faulty.
  std::string url(unsigned module) const {
    return "http://127.0.0.1:" + std::to_string(site_->port(module)) + kStatusTarget;
  }

  std::filesystem::path recordFile() const { return scratch_.path() / "record.txt"; }

  testsupport::ScratchDir scratch_;
  std::optional<testsupport::SimProcess> site_;
};

TEST_F(SimSiteTest, EachModuleServesReadingsOfItsOwnOnItsOwnPort) {
  constexpr unsigned kModules = 3;
  startSite(kModules, {});
  std::set<unsigned short> ports;
  std::vector<readings::ReadingColumns> served;
  for (unsigned module = 1; module <= kModules; ++module) {
    // The ready lines are indexed from 0 and the modules from 1, hence the - 1.
    EXPECT_EQ(site_->readyLines().at(module - 1),
              "qx40-sim listening on 127.0.0.1:" + std::to_string(site_->port(module)));
    ports.insert(site_->port(module));
    device::ReplyLines lines;
    ASSERT_TRUE(device::getStatusDocument(url(module), lines, kLongWait)) << module;
    served.push_back(readings::extractReadings(device::replyText(lines)));
    // All modules share one record file; the second argument picks the documents of this module.
    const auto documents = sim_test::recordedDocuments(recordFile(), module);
    ASSERT_EQ(documents.size(), 1U) << module;
    expectSameColumns(served.back(), documents.front());
  }
  EXPECT_EQ(site_->readyLines().size(), kModules);
  // A set drops duplicates, so three entries mean three different ports.
  EXPECT_EQ(ports.size(), kModules);
  EXPECT_NE(served[0].diCount, served[1].diCount);
  EXPECT_NE(served[1].diCount, served[2].diCount);
  EXPECT_EQ(served[0].diName, served[2].diName);
}

// What one module of a site does with a status request.
enum class Behaves { normally, failsToAnswer, bareDocument };

// The length of modules also decides how many modules the site is started with.
struct SiteCase {
  const char *label;
  std::vector<std::string> options;
  std::vector<Behaves> modules; // module 1 first
};

void PrintTo(const SiteCase &site, std::ostream *out) {
  *out << site.label;
}

class SimSiteFaultTest : public SimSiteTest, public testing::WithParamInterface<SiteCase> {};

TEST_P(SimSiteFaultTest, FaultsGoToTheListedModulesAlone) {
  const auto &site = GetParam();
  startSite(static_cast<unsigned>(site.modules.size()), site.options);
  for (unsigned module = 1; module <= site.modules.size(); ++module) {
    const auto expected = site.modules[module - 1];
    device::ReplyLines lines;
    // A bare document counts as answered too, so this result alone cannot tell it from a normal
    // reply. The raw exchange below looks at the first bytes for that.
    const bool answered = device::getStatusDocument(url(module), lines, kShortDataWait);
    EXPECT_EQ(answered, expected != Behaves::failsToAnswer) << "module " << module;
    if (!answered) {
      continue;
    }
    LoopbackConnection connection(site_->port(module));
    connection.send(kStatusRequest);
    // No case here uses --keep-open, so the server closes after its reply and this read comes to
    // an end.
    const auto reply = connection.receiveUntilClose(kLongWait);
    const auto start = expected == Behaves::bareDocument ? "<?xml" : "HTTP/1.0 200 OK\r\n";
    EXPECT_TRUE(reply.bytes.starts_with(start))
        << "module " << module << ": " << reply.bytes.substr(0, 40);
  }
}

// --faulty only says where faults go: without it a fault hits every module, and without a fault it
// changes nothing. The rows also cover a list, a range, the form with '=' and --faulty before or
// after the fault.
const SiteCase kSiteCases[] = {
    {"stall_listed",
     {"--faulty", "2,4", "--stall"},
     {Behaves::normally, Behaves::failsToAnswer, Behaves::normally, Behaves::failsToAnswer}},
    {"reset_range",
     {"--faulty=1-2", "--reset"},
     {Behaves::failsToAnswer, Behaves::failsToAnswer, Behaves::normally}},
    {"bare_document_last",
     {"--no-status-line", "--faulty", "3"},
     {Behaves::normally, Behaves::normally, Behaves::bareDocument}},
    {"every_module_without_faulty", {"--stall"}, {Behaves::failsToAnswer, Behaves::failsToAnswer}},
    {"faulty_alone_changes_nothing", {"--faulty", "1"}, {Behaves::normally, Behaves::normally}},
};

INSTANTIATE_TEST_SUITE_P(Sites, SimSiteFaultTest, testing::ValuesIn(kSiteCases),
                         [](const auto &info) { return std::string(info.param.label); });

// Both faulty modules have a request pending when module 3 is asked, and module 3 must still
// answer within the short wait. One wait shared by the whole process would make it fail.
TEST_F(SimSiteTest, StalledAndSlowModulesDoNotHoldUpTheOthers) {
  startSite(3, {"--faulty", "1-2", "--delay", "60000", "--stall"});
  LoopbackConnection slow(site_->port(1));
  slow.send(kStatusRequest);
  LoopbackConnection alsoSlow(site_->port(2));
  alsoSlow.send(kStatusRequest);
  device::ReplyLines lines;
  EXPECT_TRUE(device::getStatusDocument(url(3), lines, kShortDataWait));
}

TEST_F(SimSiteTest, HostileNamesGoToTheListedModulesAsTheRecordSays) {
  startSite(2, {"--faulty", "2", "--hostile-names"});
  device::ReplyLines plain, hostile;
  ASSERT_TRUE(device::getStatusDocument(url(1), plain, kLongWait));
  ASSERT_TRUE(device::getStatusDocument(url(2), hostile, kLongWait));
  const auto inputs = readings::readInputs(device::replyText(hostile));
  // The names hold a quote, backslashes, a line break, a byte that is not valid UTF-8, and nothing
  // at all. Each must come through the exchange unchanged.
  const std::vector<std::string_view> expected{"Door \"A\"", "C:\\pumps\\B", "two\r\nlines",
                                               "Caf\xFF", ""};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(inputs.at(i).name, expected[i]) << "digital input " << i + 1;
  }
  EXPECT_EQ(readings::readInputs(device::replyText(plain)).front().name, "Front Door");
  // The record keeps each name whole, its line break included, behind the heading lines.
  const auto documents = sim_test::recordedDocuments(recordFile(), 2);
  ASSERT_EQ(documents.size(), 1U);
  const auto &recordedNames = documents.front().diName;
  // Two heading entries come before the names, so digital input 1 is at index 2. With five names
  // this asks for at least 8 entries, which covers the highest index used below, 6.
  ASSERT_GT(recordedNames.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recordedNames[i + 2], expected[i]) << "digital input " << i + 1;
  }
}

// --- the command line -----------------------------------------------------------------------

TEST_F(SimTest, StopsByItselfAfterExitAfter) {
  // Nothing asks this run to stop, so its exit status 0 comes from the time limit alone.
  const auto run = testsupport::runSimToEnd({"--port", "0", "--exit-after", "1"}, scratch_.path());
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_TRUE(run.standardOutput.starts_with("qx40-sim listening on 127.0.0.1:"))
      << run.standardOutput;
}

TEST_F(SimTest, HelpListsEveryOption) {
  // --port and --exit-after are there in case --help is not acted on: the simulator would then
  // serve on a free port and end by itself instead of hanging the test.
  const auto run =
      testsupport::runSimToEnd({"--help", "--port", "0", "--exit-after", "5"}, scratch_.path());
  EXPECT_EQ(run.exitStatus, 0);
  for (const char *option : {"--bind", "--port", "--password", "--line-ends", "--body",
                             "--keep-open", "--no-status-line", "--delay", "--stall", "--reset",
                             "--exit-after", "--record", "--help", "--version"}) {
    EXPECT_NE(run.standardOutput.find(option), std::string::npos) << option;
  }
}

TEST_F(SimTest, VersionIsTheProjectVersion) {
  const auto run =
      testsupport::runSimToEnd({"--version", "--port", "0", "--exit-after", "5"}, scratch_.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, std::string("qx40-sim ") + qx40::kVersion + "\n");
}

#if !defined(_WIN32)
TEST_F(SimTest, HelpAndVersionExitWith74AndSayWhyWhenStandardOutputIsFull) {
  for (const char *option : {"--help", "--version"}) {
    // Every write to /dev/full fails for lack of space, so the output is lost even though the file
    // opens. The exit status and one line on standard error must report that.
    testsupport::ChildProcess child(QX40_SIM_PATH, {option}, "/dev/full",
                                    scratch_.path() / "stderr.txt");
    EXPECT_EQ(child.waitForExit(testsupport::kProcessWait), 74) << option;
    const std::string errors = scratch_.read("stderr.txt");
    EXPECT_TRUE(errors.starts_with("qx40-sim: cannot write the ")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}
#endif

struct BadOptions {
  const char *label;
  std::vector<std::string> options;
  std::string named; // what the error message must mention
};

void PrintTo(const BadOptions &bad, std::ostream *out) {
  *out << bad.label;
}

class SimBadOptionTest : public SimTest, public testing::WithParamInterface<BadOptions> {};

TEST_P(SimBadOptionTest, ExitsWithStatus64AndSaysWhyInOneLine) {
  // Should the options be taken after all, the simulator still ends by itself.
  std::vector<std::string> arguments{"--port", "0", "--exit-after", "5"};
  // The row's options come after the defaults, so a --port in a row follows the 0 given above and
  // is the later value.
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const auto run = testsupport::runSimToEnd(arguments, scratch_.path());
  EXPECT_EQ(run.exitStatus, 64);
  EXPECT_NE(run.standardError.find(GetParam().named), std::string::npos) << run.standardError;
  EXPECT_TRUE(run.standardError.ends_with("(see 'qx40-sim --help')\n")) << run.standardError;
  EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
      << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
  // A stray argument or the value of a misspelled option may be a password, so the message may
  // name its position or the option but not the text itself.
  EXPECT_EQ(run.standardError.find("s3cret"), std::string::npos) << "typed, never repeated";
}

// Some rows are wrong only in combination: port 65535 with 2 modules would need port 65536, and
// --faulty 2-4 names a module 4 that a site of 3 does not have. The last two rows carry the text
// that must not appear in the message.
const BadOptions kBadOptions[] = {
    {"unknown_option", {"--colour"}, "--colour"},
    {"port_out_of_range", {"--port", "65536"}, "--port"},
    {"port_not_a_number", {"--port", "96x6"}, "--port"},
    {"missing_value", {"--password"}, "--password"},
    {"unknown_line_end", {"--line-ends", "crcr"}, "--line-ends"},
    {"unknown_body_mode", {"--body", "gzip"}, "--body"},
    {"bind_not_an_address", {"--bind", "localhost"}, "--bind"},
    {"stall_and_reset", {"--stall", "--reset"}, "--reset"},
    {"no_status_line_with_body", {"--no-status-line", "--body", "chunked"}, "--body"},
    {"no_modules", {"--modules", "0"}, "--modules"},
    {"too_many_modules", {"--modules", "5001"}, "--modules"},
    {"faulty_beyond_the_modules", {"--modules", "3", "--faulty", "2-4"}, "--faulty"},
    {"faulty_range_backwards", {"--modules", "9", "--faulty", "7-3"}, "--faulty"},
    {"faulty_not_a_list", {"--faulty", "1;2"}, "--faulty"},
    {"ports_beyond_65535", {"--port", "65535", "--modules", "2"}, "--port"},
    {"stray_argument", {"s3cret"}, "the 1st argument that is not an option"},
    {"unknown_option_with_value", {"--pasword=s3cret"}, "unknown option '--pasword'"},
};

INSTANTIATE_TEST_SUITE_P(Options, SimBadOptionTest, testing::ValuesIn(kBadOptions),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
