// The exporter's endpoints over real loopback connections, with scripted modules.
#include "loopback_socket.h"
#include "refusing_port.h"
#include "running_exporter.h"
#include "scripted_server.h"
#include "substrings.h"
#include "waits.h"

#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>

namespace {

using namespace std::chrono_literals;
using exporter_test::moduleEntry;
using exporter_test::RunningExporter;
using testsupport::ScriptedServer;

// The value testEnvironment hands out. It is distinctive enough that finding it in an output can
// only mean a leak, and it holds only letters, digits and hyphens, so URL encoding leaves it
// unchanged and a plain substring search finds it in a request line too.
constexpr std::string_view kPassword = "Zq9-not-for-eyes";

// The environment lookup given to the exporters here. One name resolves and any other counts as
// unset, so the tests do not depend on the variables of the process that runs them.
std::optional<std::string> testEnvironment(const std::string &name) {
  if (name == "QX40_TEST_PASSWORD") {
    return std::string(kPassword);
  }
  return std::nullopt;
}

// Puts the entries under one "modules:" key exactly as given. Nothing is inserted between them, so
// each entry has to bring its own indentation and final newline. The reload test also uses it to
// write a replacement file.
std::string modules(std::initializer_list<std::string> entries) {
  std::string yaml = "modules:\n";
  for (const std::string &entry : entries) {
    yaml += entry;
  }
  return yaml;
}

using testsupport::contains;
using testsupport::kLongWait;

// A gate the module waits at before it answers, shared by the script and the test.
std::shared_ptr<testsupport::Gate> newGate() {
  return std::make_shared<testsupport::Gate>();
}

// Counts the probes that join a running exchange, and lets a test wait for them.
class JoinedProbes {
public:
  // The callback captures this, so the object has to stay alive for as long as a probe can still
  // join an exchange.
  explicit JoinedProbes(const RunningExporter &exporter) {
    exporter.service().flights().observeJoins([this](std::string_view) {
      {
        // The count changes under the mutex that await() holds while it tests its condition, so a
        // join cannot slip in unseen between that test and the sleep. The inner block ends the
        // lock before the notify, so the woken waiter does not run straight into a held mutex.
        const std::lock_guard lock(mutex_);
        ++joined_;
      }
      changed_.notify_all();
    });
  }
  // Gives true once at least count probes have joined since construction, and false if kLongWait
  // passes first. The total is cumulative and is tested before sleeping, so a join that happened
  // before the call counts as well.
  bool await(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongWait, [&] { return joined_ >= count; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int joined_ = 0;
};

TEST(ExporterServer, AProbeOfAHealthyModuleGivesItsReadings) {
  ScriptedServer module({testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  const RunningExporter exporter(modules({moduleEntry("plant", module.port())}), testEnvironment);
  const auto reply = exporter.get("/probe?target=plant");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_TRUE(contains(reply.body, "qx40_probe_success 1\n")) << reply.body;
  EXPECT_TRUE(contains(reply.body, "qx40_analog_input_value{input=\"1\"} 4.02\n"));
  // The password travels as the pw query parameter. The match runs through the protocol version
  // and the line end, so a further parameter after pw would fail it.
  EXPECT_TRUE(module.request().starts_with("GET /current_state.xml?pw=" + std::string(kPassword) +
                                           " HTTP/1.0\r\n"));
  const auto verdict = exporter_test::promtoolCheck(reply.body);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
}

// The scrape never fails because the module did; the exporter counts what happened.
TEST(ExporterServer, AFailedModuleIsStillA200WithSuccessZero) {
  // Three different failures: a login page in place of the document, a body that is no status
  // document at all, and a port where the connection itself fails. Each has to end in an outcome
  // of its own.
  ScriptedServer refusing({testsupport::send(
      testsupport::httpReply("<html><form><LoginKey>x</LoginKey></form></html>"))});
  ScriptedServer strange({testsupport::send(testsupport::httpReply("hello"))});
  const testsupport::RefusingPort unreachable;
  const RunningExporter exporter(
      modules({moduleEntry("refusing", refusing.port()), moduleEntry("strange", strange.port()),
               moduleEntry("gone", unreachable.port())}),
      testEnvironment);
  for (const auto &[name, outcome] :
       {std::pair{"refusing", "password_refused"}, std::pair{"strange", "unrecognised"},
        std::pair{"gone", "unreachable"}}) {
    SCOPED_TRACE(name);
    const auto reply = exporter.get("/probe?target=" + std::string(name));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(contains(reply.body, "qx40_probe_success 0\n"));
    EXPECT_TRUE(
        contains(reply.body, "qx40_probe_outcome{outcome=\"" + std::string(outcome) + "\"} 1\n"))
        << reply.body;
    // A failed probe leaves out the input families altogether instead of giving them empty or
    // stale samples.
    EXPECT_FALSE(contains(reply.body, "qx40_input_info"));
  }
  // Read after the loop, which probed each module exactly once, hence a 1 for each failure. The
  // readings outcome never happened but is still listed with 0, so its series exists before the
  // first success.
  const auto metrics = exporter.get("/metrics").body;
  EXPECT_TRUE(contains(metrics, "qx40_exporter_probes_total{outcome=\"password_refused\"} 1\n"));
  EXPECT_TRUE(contains(metrics, "qx40_exporter_probes_total{outcome=\"unrecognised\"} 1\n"));
  EXPECT_TRUE(contains(metrics, "qx40_exporter_probes_total{outcome=\"unreachable\"} 1\n"));
  EXPECT_TRUE(contains(metrics, "qx40_exporter_probes_total{outcome=\"readings\"} 0\n"));
}

// Only configured names are contacted: a listening socket that must see no connection.
TEST(ExporterServer, AnUnknownOrMissingTargetIs400AndContactsNothing) {
  // The test never accepts on this socket. A connection would be completed by the kernel and stay
  // in the queue, where the poll at the end can see it.
  const auto listening = testsupport::listenOnLoopback();
  const std::string port = std::to_string(listening.port);
  const RunningExporter exporter(modules({moduleEntry("real", listening.port)}), testEnvironment);
  // Each target misses the configured name in its own way: absent, empty, unknown, in another
  // case, the module's own address or URL, given twice, under another parameter, or with a
  // trailing NUL byte. The last must not be cut at the NUL and so taken for "real".
  for (const std::string &target : std::vector<std::string>{
           "/probe", "/probe?target=", "/probe?target=other", "/probe?target=REAL",
           "/probe?target=127.0.0.1:" + port, "/probe?target=http://127.0.0.1:" + port + "/",
           "/probe?target=real&target=real", "/probe?module=real", "/probe?target=real%00"}) {
    SCOPED_TRACE(target);
    const auto reply = exporter.get(target);
    EXPECT_EQ(reply.status, 400);
    // For the body "ab\n" both sides are 2. A second line would put the first newline before the
    // last index and fail the comparison.
    EXPECT_EQ(reply.body.find('\n'), reply.body.size() - 1) << "one line: " << reply.body;
  }
  // The name is valid here, so the method alone is the reason for the refusal. The poll below
  // covers this request too.
  EXPECT_EQ(exporter.post("/probe?target=real").status, 405);
  // A listening socket turns readable when a connection waits to be accepted. With a timeout of 0
  // the poll reports the present state at once, so it has to come after the last request.
  pollfd pending{listening.socket.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&pending, 1, 0), 0) << "no connection may have reached the module";
}

TEST(ExporterServer, TheOtherEndpoints) {
  const testsupport::RefusingPort port;
  // The outer escaped quotes belong to YAML. The module's name is what stands between them, with
  // characters that are special in HTML, in URLs or in both.
  const RunningExporter exporter(modules({moduleEntry("\"<b>&'x'</b>\"", port.port()),
                                          moduleEntry("boiler room", port.port())}),
                                 testEnvironment);
  const auto page = exporter.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(contains(page.body, "<a href=\"/metrics\">"));
  // The name is written twice, each time escaped for its place: percent-encoded in the link, where
  // a bare & would start another query parameter, and as HTML entities in the visible text. So <
  // is %3C in the first and &lt; in the second.
  EXPECT_TRUE(contains(page.body, "<li><a href=\"/probe?target=%3Cb%3E%26%27x%27%3C%2Fb%3E\">"
                                  "&lt;b&gt;&amp;&#39;x&#39;&lt;/b&gt;</a></li>"))
      << page.body;
  EXPECT_TRUE(contains(page.body, "<li><a href=\"/probe?target=boiler%20room\">boiler room</a>"));
  EXPECT_FALSE(contains(page.body, "127.0.0.1")) << "names only";

  EXPECT_EQ(exporter.get("/-/healthy").status, 200);
  const auto metrics = exporter.get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The process figures differ from run to run, so these entries stop after the name and its
  // space. The build info and the reload state are known and are compared with their values.
  for (const std::string_view family :
       {"qx40_exporter_build_info{version=\"0.0.0-test\"} 1\n",
        "qx40_exporter_config_last_reload_successful 1\n", "process_resident_memory_bytes ",
        "process_cpu_seconds_total ", "process_open_fds ", "process_start_time_seconds "}) {
    EXPECT_TRUE(contains(metrics.body, family)) << family;
  }
  const auto verdict = exporter_test::promtoolCheck(metrics.body);
  EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
  // Stricter than the exit status alone: promtool must have no remark on the metrics either.
  EXPECT_EQ(verdict.output, "");

  EXPECT_EQ(exporter.get("/nothing").status, 404);
  // Paths are matched exactly, so a trailing slash makes a different, unknown path.
  EXPECT_EQ(exporter.get("/probe/").status, 404);
  // A known path with the wrong method is a 405 whose Allow header lists what the path does take.
  // The reload is the reverse case, as it takes POST and refuses GET.
  const auto wrongMethod = exporter.post("/metrics");
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_EQ(wrongMethod.header("Allow"), "GET, HEAD");
  const auto reloadByGet = exporter.get("/-/reload");
  EXPECT_EQ(reloadByGet.status, 405);
  EXPECT_EQ(reloadByGet.header("Allow"), "POST");
  EXPECT_EQ(testsupport::httpRequest(exporter.port(), "DELETE", "/").status, 405);
}

// HEAD wherever GET is: GET's status and head, no body.
TEST(ExporterServer, HeadWhereverGetIsAndReadyOnceLoaded) {
  ScriptedServer module({testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  const RunningExporter exporter(modules({moduleEntry("plant", module.port())}), testEnvironment);
  const auto ready = exporter.get("/-/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "qx40-exporter is ready.\n");
  // The list includes a probe without a target and an unknown path, so HEAD has to agree with GET
  // on error replies as well as on good ones.
  for (const std::string_view target :
       {"/", "/metrics", "/-/healthy", "/-/ready", "/probe?target=plant", "/probe", "/none"}) {
    SCOPED_TRACE(target);
    const auto head = testsupport::httpRequest(exporter.port(), "HEAD", target);
    const auto get = exporter.get(target);
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.header("Content-Type"), get.header("Content-Type"));
    EXPECT_EQ(head.body, "");
  }
  // Of the seven targets only the probe of "plant" reaches the module, once by HEAD and once by
  // GET, which makes 2.
  EXPECT_EQ(module.connections(), 2) << "HEAD of a probe reads the module as GET does";
  const auto reloadByHead = testsupport::httpRequest(exporter.port(), "HEAD", "/-/reload");
  EXPECT_EQ(reloadByHead.status, 405);
  EXPECT_EQ(reloadByHead.header("Allow"), "POST");
}

TEST(ExporterServer, AReloadWithABrokenFileKeepsTheOldConfiguration) {
  const testsupport::RefusingPort port;
  const RunningExporter exporter(modules({moduleEntry("first", port.port())}), testEnvironment);
  // Well-formed YAML that fails as a configuration, since the module has no password source. The
  // reply has to name the module and the reason.
  exporter.dir().write("exporter.yml", "modules: {second: {address: x}}\n");
  const auto refused = exporter.post("/-/reload");
  EXPECT_EQ(refused.status, 500);
  EXPECT_TRUE(contains(refused.body, "module 'second': has no password source")) << refused.body;
  EXPECT_TRUE(contains(exporter.get("/").body, ">first<"));
  // The module's port refuses connections, but a failed probe is still a 200. An unknown name
  // would give 400, so this shows that "first" is still configured.
  EXPECT_EQ(exporter.get("/probe?target=first").status, 200);
  EXPECT_TRUE(
      contains(exporter.get("/metrics").body, "qx40_exporter_config_last_reload_successful 0\n"));
  const auto logged = exporter.logLines();
  // Fatal, because back() on an empty list would be undefined.
  ASSERT_FALSE(logged.empty());
  EXPECT_TRUE(logged.back().starts_with("reload failed, keeping the previous configuration: "));

  exporter.dir().write("exporter.yml", modules({moduleEntry("second", port.port())}));
  EXPECT_EQ(exporter.post("/-/reload").status, 200);
  EXPECT_TRUE(contains(exporter.get("/").body, ">second<"));
  // A good reload replaces the whole configuration and does not merge into it, so the old name is
  // now unknown. The gauge below returns from 0 to 1.
  EXPECT_EQ(exporter.get("/probe?target=first").status, 400);
  EXPECT_TRUE(
      contains(exporter.get("/metrics").body, "qx40_exporter_config_last_reload_successful 1\n"));
}

// A module that trickles a byte every 200 ms is cut off at the budget: the module's timeout, or
// the scrape's own less its margin.
TEST(ExporterServer, AProbeEndsWithinItsBudgetWhateverTheModuleDoes) {
  // Each byte is a step of its own followed by a pause. The head has 43 bytes, so it takes 43 *
  // 200 ms = 8.6 s, yet no single gap is long. A timeout restarted at each read would not fire;
  // the budget has to cover the exchange as a whole.
  std::vector<testsupport::Step> trickle;
  for (const char c : std::string_view("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n")) {
    trickle.push_back(testsupport::send(std::string(1, c)));
    trickle.push_back(testsupport::pause(200ms));
  }
  // In the first case the module's own timeout of 1 s decides. In the second the scrape's 1.5 s
  // less a margin of 0.5 s gives 1 s, which is shorter than the module's 10 s and therefore wins.
  const struct {
    std::string timeout;
    std::vector<std::string> headers;
    std::chrono::milliseconds budget;
  } cases[] = {
      {"1s", {}, 1000ms},
      {"10s", {"X-Prometheus-Scrape-Timeout-Seconds: 1.5"}, 1000ms},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.timeout);
    ScriptedServer module(trickle);
    const RunningExporter exporter(
        modules(
            {moduleEntry("slow", module.port(), "password_env: QX40_TEST_PASSWORD", each.timeout)}),
        testEnvironment);
    const auto start = std::chrono::steady_clock::now();
    const auto reply = exporter.get("/probe?target=slow", each.headers);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(contains(reply.body, "qx40_probe_outcome{outcome=\"unreachable\"} 1\n"))
        << reply.body;
    // The lower bound shows that the budget ended the probe, and not some earlier error in reading
    // the incomplete head.
    EXPECT_GE(took, each.budget);
    // A failure bound, not a speed figure: the trickle itself would take 8 s.
    EXPECT_LT(took, each.budget + 2s);
  }
}

// One module, "plant", that answers only once the test opens its gate, and a first probe of it
// that has reached the module and waits there.
class GatedProbe : public testing::Test {
protected:
  // The probe runs on a thread of its own because get() blocks until the reply, which the gate
  // holds back. Waiting for its arrival makes certain that this probe owns the exchange before the
  // test body sends another. A failed assertion here keeps the body from running.
  void SetUp() override {
    first = std::async(std::launch::async, [&] { return exporter.get("/probe?target=plant"); });
    ASSERT_TRUE(gate->awaitArrival(kLongWait)) << "the probe should have reached the module";
  }

  // The order of the members matters: the module's script needs the gate, the exporter needs the
  // module's port, and the join counter needs the exporter. Destruction goes the other way,
  // starting with the future, whose destructor waits for the async call to end while the exporter
  // and the module still exist.
  const std::shared_ptr<testsupport::Gate> gate = newGate();
  ScriptedServer module{{testsupport::wait(gate),
                         testsupport::send(testsupport::httpReply(testsupport::statusDocument()))}};
  const RunningExporter exporter{modules({moduleEntry("plant", module.port())}), testEnvironment};
  JoinedProbes joined{exporter};
  std::future<testsupport::HttpReply> first;
};

// Two probes of one module at once: one connection at the module, the same readings for both.
// The module answers only once the second probe is known to wait on the first one's exchange.
TEST_F(GatedProbe, ProbesOfOneModuleShareOneExchange) {
  auto second = std::async(std::launch::async, [&] { return exporter.get("/probe?target=plant"); });
  ASSERT_TRUE(joined.await(1)) << "the second probe should wait on the first one's exchange";
  // Opened only after the join was seen. Otherwise the first exchange could end before the second
  // probe arrived, which would then connect for itself and make the count 2.
  gate->open();
  const auto firstReply = first.get();
  const auto secondReply = second.get();
  for (const auto *reply : {&firstReply, &secondReply}) {
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(contains(reply->body, "qx40_probe_success 1\n"));
  }
  EXPECT_EQ(module.connections(), 1);
  // Nothing is kept: the next probe makes its own exchange.
  EXPECT_TRUE(contains(exporter.get("/probe?target=plant").body, "qx40_probe_success 1\n"));
  EXPECT_EQ(module.connections(), 2);
}

// A probe that joins a running exchange still ends within its own scrape's budget.
TEST_F(GatedProbe, AJoiningProbeKeepsItsOwnBudget) {
  // The scrape's 1 s less the margin of 0.5 s leaves 0.5 s. The gate is still closed, so the probe
  // can end only by its own budget. The limit of 2500 ms leaves 2 s for a slow machine.
  const auto start = std::chrono::steady_clock::now();
  const auto hurried =
      exporter.get("/probe?target=plant", {"X-Prometheus-Scrape-Timeout-Seconds: 1"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "its budget is 0.5 s";
  // Checked after the reply, as the join is already counted by then. It shows that the hurried
  // probe waited on the running exchange and did not fail for another reason.
  EXPECT_TRUE(joined.await(1));
  EXPECT_TRUE(contains(hurried.body, "qx40_probe_outcome{outcome=\"unreachable\"} 1\n"));
  // The departure of the joined probe must not cancel the exchange it shared: the first probe
  // still gets its readings, over the same single connection.
  gate->open();
  EXPECT_TRUE(contains(first.get().body, "qx40_probe_success 1\n"));
  EXPECT_EQ(module.connections(), 1);
}

// The stalled module answers only when the test lets it, after the healthy probe has ended.
TEST(ExporterServer, AStalledModuleHoldsOnlyItsOwnProbe) {
  const auto gate = newGate();
  ScriptedServer stalled({testsupport::wait(gate), testsupport::send(testsupport::httpReply(
                                                       testsupport::statusDocument()))});
  ScriptedServer healthy(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  const RunningExporter exporter(
      modules({moduleEntry("stalled", stalled.port()), moduleEntry("healthy", healthy.port())}),
      testEnvironment);
  auto stuck =
      std::async(std::launch::async, [&] { return exporter.get("/probe?target=stalled"); });
  // The stalled exchange has to be under way before the healthy module is probed, or the two would
  // not overlap.
  ASSERT_TRUE(gate->awaitArrival(kLongWait));
  EXPECT_TRUE(contains(exporter.get("/probe?target=healthy").body, "qx40_probe_success 1\n"));
  // A wait of zero only asks for the state. A timeout here means that the stalled probe is still
  // running although the healthy one has already been answered.
  EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout);
  gate->open();
  EXPECT_TRUE(contains(stuck.get().body, "qx40_probe_success 1\n"));
}

// The password goes to its module and nowhere else: no reply, label, page or log line.
TEST(ExporterServer, ThePasswordAppearsInNoOutput) {
  // One module for each of three ways a probe can end: readings, a refused password and a failed
  // connection. The texts made on the error paths are searched as well.
  ScriptedServer good({testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  ScriptedServer refusing({testsupport::send(testsupport::httpReply("<LoginKey>"))});
  const testsupport::RefusingPort gone;
  const RunningExporter exporter(
      modules({moduleEntry("good", good.port()), moduleEntry("refusing", refusing.port()),
               moduleEntry("gone", gone.port())}),
      testEnvironment);
  std::vector<std::string> outputs;
  // The password is also sent as a target name, so the 400 for an unknown name must not echo what
  // it was asked for.
  for (const std::string &target : std::vector<std::string>{
           "/probe?target=good", "/probe?target=refusing", "/probe?target=gone",
           "/probe?target=" + std::string(kPassword), "/", "/metrics", "/-/healthy"}) {
    const auto reply = exporter.get(target);
    outputs.push_back(reply.head + reply.body);
  }
  exporter.dir().write("exporter.yml", "modules: {x: {address: x, password_file: none}}\n");
  // The reload comes before the log is read, so both its reply and the lines it logs are among the
  // outputs searched.
  const auto refused = exporter.post("/-/reload");
  outputs.push_back(refused.head + refused.body);
  for (const std::string &line : exporter.logLines()) {
    outputs.push_back(line);
  }
  for (const std::string &output : outputs) {
    EXPECT_FALSE(contains(output, kPassword)) << output;
  }
  // The counterpart of the loop above: the same search does find the password where it is meant to
  // be, so the negative checks are not passing for want of a password in use.
  EXPECT_TRUE(contains(good.request(), kPassword)) << "the module itself gets it";
}

} // namespace
