// qx40-exporter as a service runs it: its command line, its start, SIGHUP and its standard error.
#include "child_output.h"
#include "child_process.h"
#include "current_environment.h"
#include "exporter_process.h"
#include "http_client.h"
#include "loopback_socket.h"
#include "qx40_version.h"
#include "refusing_port.h"
#include "run_to_end.h"
#include "running_exporter.h"
#include "scratch_dir.h"
#include "scripted_server.h"
#include "waits.h"

#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;
using exporter_test::moduleEntry;
using exporter_test::writeConfig;

// The secret that standard error must never show. It reaches the child through an environment
// variable in one test and through a password file in another, and both then search the child's
// output for this exact text. It must therefore be a string that no ordinary message could hold by
// chance.
constexpr std::string_view kPassword = "Pw-kept-to-itself";

// Copies the test's own environment and adds one variable at the end. The name must stay the one
// that moduleEntry writes as password_env, or the exporter would find no password and refuse its
// configuration.
std::vector<std::string> environmentWithPassword() {
  auto environment = testsupport::currentEnvironment();
  environment.push_back("QX40_TEST_PASSWORD=" + std::string(kPassword));
  return environment;
}

// For runs that end by themselves. The environment here lacks the added password variable, so a
// configuration that needs it would not load.
testsupport::FinishedRun runExporter(const std::vector<std::string> &arguments) {
  const testsupport::ScratchDir scratch;
  return testsupport::runToEnd(QX40_EXPORTER_PATH, arguments, testsupport::currentEnvironment(), "",
                               scratch.path());
}

TEST(ExporterProcess, HelpAndVersionGoToStandardOutput) {
  const auto help = runExporter({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const std::string_view option :
       {"--config.file", "--web.listen-address", "--web.config.file", "--check-config", "--version",
        "/etc/qx40-exporter/qx40-exporter.yml", "127.0.0.1:19696"}) {
    EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
  }
  std::istringstream lines(help.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80U) << line; // ASCII only
  }
  EXPECT_EQ(help.standardError, "");
  const auto version = runExporter({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, "qx40-exporter " + std::string(qx40::kVersion) + "\n");
}

TEST(ExporterProcess, AUsageErrorIsOneLineAndExit64) {
  // The three ways to get the command line wrong: an unknown option, a stray argument, and an
  // option whose value is missing.
  for (const std::vector<std::string> &arguments :
       std::vector<std::vector<std::string>>{{"--bogus=s3cret"}, {"extra"}, {"--config.file"}}) {
    SCOPED_TRACE(arguments.front());
    const auto run = runExporter(arguments);
    EXPECT_EQ(run.exitStatus, 64);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_TRUE(run.standardError.starts_with("qx40-exporter: ")) << run.standardError;
    EXPECT_TRUE(run.standardError.ends_with(" (see 'qx40-exporter --help')\n"))
        << run.standardError;
    // The first line break must also be the last character, which proves a single line.
    EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1);
    // A mistyped option can carry a secret as its value, so the message must not repeat it.
    EXPECT_EQ(run.standardError.find("s3cret"), std::string::npos) << "never repeated";
  }
}

// The exit status tells the two causes apart: 78 for a configuration that cannot be used, 69 for
// an address that cannot be listened on.
TEST(ExporterProcess, ABadStartSaysWhyInOneLine) {
  const testsupport::ScratchDir dir;
  const auto broken = writeConfig(dir, "modules: {a: {address: x}}\n");
  const auto config = runExporter({"--config.file=" + broken.string()});
  EXPECT_EQ(config.exitStatus, 78);
  EXPECT_EQ(config.standardError, "qx40-exporter: " + broken.string() +
                                      ": module 'a': has no password source; give "
                                      "password_file or password_env\n");
  // A configuration without modules is accepted, so the runs below can fail only over their
  // address.
  const auto good = writeConfig(dir, "modules: {}\n");
  // In turn: no port at all, a port above 65535, and an IPv6 address whose bracket is not closed.
  for (const std::string address : {"nonsense", "127.0.0.1:99999", "[::1:80"}) {
    const auto listen =
        runExporter({"--config.file=" + good.string(), "--web.listen-address=" + address});
    EXPECT_EQ(listen.exitStatus, 69) << address;
    EXPECT_EQ(listen.standardError.find('\n'), listen.standardError.size() - 1)
        << listen.standardError;
  }
}

// --check-config loads both files as a start does, with the same lines, and ends without
// listening (the address here could not be listened on).
TEST(ExporterProcess, CheckConfigLoadsBothFilesAndEnds) {
  const testsupport::ScratchDir dir;
  const auto config = writeConfig(dir, "modules: {a: {address: x, password_env: HOME}}\n");
  const auto web = dir.write("web.yml", "basic_auth_users: {alice: bogus}\n");
  fs::permissions(web, fs::perms::owner_read | fs::perms::owner_write);
  const auto empty = dir.write("empty.yml", "");
  fs::permissions(empty, fs::perms::owner_read | fs::perms::owner_write);
  const auto broken = dir.write("broken.yml", "modules: {a: {address: x}}\n");
  fs::permissions(broken, fs::perms::owner_read | fs::perms::owner_write);
  const std::string unlistened = "--web.listen-address=nonsense";

  const auto good =
      runExporter({"--config.file=" + config.string(), "--web.config.file=" + empty.string(),
                   "--check-config", unlistened});
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.standardError, "qx40-exporter: " + config.string() +
                                    ": 1 module; the configuration loads\nqx40-exporter: " +
                                    empty.string() + ": the web configuration loads\n");
  for (const auto &arguments : std::vector<std::vector<std::string>>{
           {"--config.file=" + broken.string()},
           {"--config.file=" + config.string(), "--web.config.file=" + web.string()}}) {
    SCOPED_TRACE(arguments.back());
    const auto started = runExporter(arguments);
    auto checking = arguments;
    checking.insert(checking.end(), {"--check-config", unlistened});
    const auto checked = runExporter(checking);
    EXPECT_EQ(started.exitStatus, 78);
    EXPECT_EQ(checked.exitStatus, 78);
    EXPECT_EQ(checked.standardError, started.standardError);
    EXPECT_EQ(checked.standardError.find('\n'), checked.standardError.size() - 1)
        << checked.standardError;
  }
}

// SIGHUP reloads; a broken file keeps what was in force, and standard error says why. The
// password shows nowhere, whatever happened.
TEST(ExporterProcess, SighupReloadsAndAFailureKeepsTheOldConfiguration) {
  testsupport::ScriptedServer module(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  const testsupport::RefusingPort gone;
  const testsupport::ScratchDir dir;
  const auto config = writeConfig(dir, "modules:\n" + moduleEntry("plant", module.port()) +
                                           moduleEntry("gone", gone.port()));
  exporter_test::ExporterProcess exporter(dir, config, environmentWithPassword());
  EXPECT_NE(testsupport::httpRequest(exporter.port(), "GET", "/probe?target=plant")
                .body.find("qx40_probe_success 1\n"),
            std::string::npos);
  testsupport::httpRequest(exporter.port(), "GET", "/probe?target=gone");

  writeConfig(dir, "modules: {new: {address: x, password_env: UNSET_IN_THIS_TEST}}\n");
  exporter.reloadBySignal("reload failed");
  EXPECT_NE(
      exporter.standardError().find(
          "qx40-exporter: reload failed, keeping the previous configuration: " + config.string() +
          ": module 'new': password_env names UNSET_IN_THIS_TEST, "
          "which is not set\n"),
      std::string::npos)
      << exporter.standardError();
  const auto page = testsupport::httpRequest(exporter.port(), "GET", "/").body;
  EXPECT_NE(page.find(">plant<"), std::string::npos);
  EXPECT_NE(testsupport::httpRequest(exporter.port(), "GET", "/metrics")
                .body.find("qx40_exporter_config_last_reload_successful 0\n"),
            std::string::npos);

  writeConfig(dir, "modules:\n" + moduleEntry("new", gone.port()));
  exporter.reloadBySignal("configuration reloaded");
  EXPECT_NE(testsupport::httpRequest(exporter.port(), "GET", "/").body.find(">new<"),
            std::string::npos);
  EXPECT_EQ(exporter.stop(), 0) << "SIGTERM ends it cleanly";
  EXPECT_EQ(exporter.standardError().find(kPassword), std::string::npos)
      << exporter.standardError();
}

TEST(ExporterProcess, FilesOtherUsersCanReadAreWarnedAboutAtStart) {
  const testsupport::ScratchDir dir;
  const auto password = dir.write("plant.pw", std::string(kPassword) + "\n");
  fs::permissions(password, fs::perms::owner_read | fs::perms::others_read);
  const auto config = writeConfig(dir, "modules: {plant: {address: 127.0.0.1, password_file: "
                                       "plant.pw}}\n");
  fs::permissions(config, fs::perms::others_read, fs::perm_options::add);
  exporter_test::ExporterProcess exporter(dir, config, environmentWithPassword());
  const std::string err = exporter.standardError();
  EXPECT_NE(err.find("qx40-exporter: warning: the configuration file " + config.string() +
                     " can be read by other users"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("qx40-exporter: warning: the password file of module 'plant' " +
                     password.string() + " can be read by other users"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find(kPassword), std::string::npos);
}

// Ten probes wait on modules that take their connections and never answer: SIGTERM ends their
// exchanges and the process at once, with exit status 0, not after the modules' timeouts.
TEST(ExporterProcess, SigtermEndsTheProbesInFlight) {
  const auto stalled = testsupport::listenOnLoopback();
  const testsupport::ScratchDir dir;
  std::string yaml = "modules:\n";
  constexpr int kProbes = 10;
  for (int i = 0; i < kProbes; ++i) {
    yaml += "  m" + std::to_string(i) +
            ": { address: 127.0.0.1, port: " + std::to_string(stalled.port) +
            ", password_env: QX40_TEST_PASSWORD, timeout: 5m }\n";
  }
  exporter_test::ExporterProcess exporter(dir, writeConfig(dir, yaml), environmentWithPassword());
  std::vector<std::future<testsupport::HttpReply>> probes;
  for (int i = 0; i < kProbes; ++i) {
    probes.push_back(std::async(std::launch::async, [&exporter, i] {
      return testsupport::httpRequest(exporter.port(), "GET",
                                      "/probe?target=m" + std::to_string(i));
    }));
  }
  // Each accepted connection is an exchange that has reached its module and waits.
  std::vector<testsupport::Descriptor> accepted;
  while (accepted.size() < kProbes) {
    pollfd pending{stalled.socket.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 10000), 1) << "every probe should have reached its module";
    accepted.emplace_back(::accept(stalled.socket.get(), nullptr, nullptr));
  }
  EXPECT_EQ(exporter.stop(std::chrono::seconds(2)), 0)
      << "it should have ended by itself within 2 s";
  for (auto &probe : probes) {
    ASSERT_EQ(probe.wait_for(testsupport::kLongWait), std::future_status::ready);
    const auto reply = probe.get();
    EXPECT_TRUE(reply.status == 0 || reply.body.find("qx40_probe_success 0\n") != std::string::npos)
        << reply.head << reply.body;
  }
  EXPECT_NE(exporter.standardError().find("qx40-exporter: stopping\n"), std::string::npos);
}

} // namespace
