// The configuration file: what loads, what does not and why, and what a reload keeps.
#include "current_environment.h"
#include "exporter/config_source.h"
#include "exporter/exporter_config.h"
#include "exporter/probe_budget.h"
#include "module-config/small_file.h"
#include "run_to_end.h"
#include "running_exporter.h"
#include "scratch_dir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Lookup handed to loadConfig in place of the process environment, so results don't depend on the
// shell the tests run in. It covers the three cases the loader must tell apart: a variable with a
// value, one set to an empty text, and one not set at all (nullopt).
std::optional<std::string> testEnvironment(const std::string &name) {
  if (name == "BOILER_PW") {
    return "from-the-environment";
  }
  if (name == "EMPTY_PW") {
    return "";
  }
  return std::nullopt;
}

// Tests go through real files: write() puts YAML on disk, load() reads it back through loadConfig,
// and refusal() turns a ConfigError into text to compare. GoogleTest builds a new fixture for each
// test, so files and modes changed in one test do not reach the next.
class ConfigTest : public testing::Test {
protected:
  // The CRLF and the second line are there on purpose: a loader that strips only the LF, or takes
  // the whole file, would give a password other than "s3cret-line".
  void SetUp() override { dir_.writePrivate("boiler.pw", "s3cret-line\r\nsecond line\n"); }

  // The name is the same on each call, so a later write takes the place of the earlier
  // configuration. The reload test depends on this, since its ConfigSource keeps reading one path.
  fs::path write(const std::string &yaml) const { return dir_.writePrivate("exporter.yml", yaml); }

  exporter::LoadedConfig load(const std::string &yaml) const {
    return exporter::loadConfig(write(yaml), testEnvironment);
  }

  // The one-line reason a file is refused; empty when it loads.
  std::string refusal(const std::string &yaml) const {
    // Only ConfigError is caught. Another exception type leaves this function and fails the test,
    // so a refusal in the wrong form cannot pass as a reason.
    try {
      load(yaml);
    } catch (const exporter::ConfigError &error) {
      return error.what();
    }
    return {};
  }

  testsupport::ScratchDir dir_;
};

TEST_F(ConfigTest, AGoodFileGivesEveryModule) {
  // The modules differ in style as well as in values: flow and block maps, a name with a space,
  // and an IPv6 address. password_file is relative and is found beside the configuration file, not
  // in the working directory.
  const auto loaded = load("modules:\n"
                           "  boiler-room: { address: 192.0.2.40, port: 9697, "
                           "password_file: boiler.pw, timeout: 1m30s, body_size_limit: 512KB }\n"
                           "  pump house:\n"
                           "    address: pumps.example\n"
                           "    password_env: BOILER_PW\n"
                           "  v6: { address: '::1', password_env: BOILER_PW, timeout: 1500ms,\n"
                           "        body_size_limit: 0 }\n");
  ASSERT_EQ(loaded.config.modules.size(), 3U);
  const auto &boiler = loaded.config.modules.at("boiler-room");
  EXPECT_EQ(boiler.address, "192.0.2.40");
  EXPECT_EQ(boiler.port, "9697");
  EXPECT_EQ(boiler.password, "s3cret-line") << "the first line, without its line break";
  EXPECT_EQ(boiler.timeout, 90s);
  // KB counts in 1024s here: 512KB is 524288 bytes, not 512000.
  EXPECT_EQ(boiler.bodySizeLimit, 512U * 1024);
  const auto &pumps = loaded.config.modules.at("pump house");
  EXPECT_EQ(pumps.port, "9696") << "the module's own default";
  EXPECT_EQ(pumps.password, "from-the-environment");
  // This module sets no timeout, so the 10 s is the default. The same goes for its port and its
  // body size limit.
  EXPECT_EQ(pumps.timeout, 10s);
  EXPECT_EQ(pumps.bodySizeLimit, 1024U * 1024) << "1 MiB unless set";
  EXPECT_EQ(loaded.config.modules.at("v6").address, "[::1]") << "as a URL wants it";
  EXPECT_EQ(loaded.config.modules.at("v6").timeout, 1500ms);
  // A bare 0 is accepted although other sizes need a unit: 1048576 without a B is refused in the
  // next test. The result is nullopt, which must stay distinct from an unset key, since that gives
  // 1 MiB.
  EXPECT_EQ(loaded.config.modules.at("v6").bodySizeLimit, std::nullopt) << "0: no limit";
  // The configuration and boiler.pw were both written with writePrivate, so there is no file here
  // that other users could read and no cause for a warning.
  EXPECT_TRUE(loaded.warnings.empty());
  // An empty map of modules is a valid configuration; it is the missing key that the next test
  // expects to be refused.
  EXPECT_TRUE(load("modules: {}\n").config.modules.empty());
}

TEST_F(ConfigTest, ABadFileIsRefusedWithOneLineNamingTheModuleAndKey) {
  // Each row holds one mistake. Several sit just outside a limit: port 65536 where 65535 is the
  // highest, timeout 11m where 10m is the longest, and timeout 10, which lacks a unit.
  const struct {
    std::string yaml;
    std::string reason; // follows the file's path
  } cases[] = {
      {"", "wants a map with the one key 'modules'"},
      {"{}\n", "modules is missing"},
      {"modules: [a, b]\n", "modules wants a map from module names to their settings"},
      {"modules: {}\nmodule: {}\n", "unknown key 'module' (the only key is 'modules')"},
      {"modules: {a: {address: x, password_env: BOILER_PW\n", "yaml-cpp: error at line"},
      {"modules: {a: {address: x, password_env: BOILER_PW, pasword_file: f}}\n",
       "module 'a': unknown key 'pasword_file' (known: address, port, password_file, "
       "password_env, timeout, body_size_limit)"},
      {"modules: {a: {address: x, password: hunter2}}\n", "module 'a': unknown key 'password'"},
      {"modules: {a: {port: 1, password_env: BOILER_PW}}\n", "module 'a': address is missing"},
      {"modules: {a: {address: , password_env: BOILER_PW}}\n",
       "module 'a': address wants a host name or an IP address"},
      {"modules: {a: {address: 'x/y?pw=1', password_env: BOILER_PW}}\n",
       "module 'a': address 'x/y?pw=1' is not a host name or an IP address"},
      {"modules: {a: {address: 'u@x', password_env: BOILER_PW}}\n",
       "module 'a': address 'u@x' is not a host name or an IP address"},
      {"modules: {a: {address: x, password_env: BOILER_PW, password_file: boiler.pw}}\n",
       "module 'a': has both password_file and password_env; give one"},
      {"modules: {a: {address: x}}\n",
       "module 'a': has no password source; give password_file or password_env"},
      {"modules: {a: {address: x, password_env: NOT_SET}}\n",
       "module 'a': password_env names NOT_SET, which is not set"},
      {"modules: {a: {address: x, password_file: missing.pw}}\n", "module 'a': password_file "},
      {"modules: {a: {address: x, password_env: BOILER_PW, port: 0}}\n",
       "module 'a': port '0' is not a port number from 1 to 65535"},
      {"modules: {a: {address: x, password_env: BOILER_PW, port: 65536}}\n",
       "module 'a': port '65536' is not a port number from 1 to 65535"},
      {"modules: {a: {address: x, password_env: BOILER_PW, port: '+80'}}\n",
       "module 'a': port '+80' is not a port number"},
      {"modules: {a: {address: x, password_env: BOILER_PW, port: [1]}}\n",
       "module 'a': port wants a port number from 1 to 65535"},
      {"modules: {a: {address: x, password_env: BOILER_PW, timeout: 10}}\n",
       "module 'a': timeout '10' is not a duration from 1ms to 10m such as 10s or 1500ms"},
      {"modules: {a: {address: x, password_env: BOILER_PW, timeout: 0s}}\n",
       "module 'a': timeout '0s' is not a duration"},
      {"modules: {a: {address: x, password_env: BOILER_PW, timeout: 11m}}\n",
       "module 'a': timeout '11m' is not a duration"},
      {"modules: {a: {address: x, password_env: BOILER_PW, timeout: -1s}}\n",
       "module 'a': timeout '-1s' is not a duration"},
      {"modules: {a: {address: x, password_env: BOILER_PW, body_size_limit: 1048576}}\n",
       "module 'a': body_size_limit '1048576' is not a size such as 1MB, 512KB or 1048576B"},
      {"modules: {a: {address: x, password_env: BOILER_PW, body_size_limit: 2TB}}\n",
       "module 'a': body_size_limit '2TB' is not a size"},
      {"modules:\n  a: {address: x, password_env: BOILER_PW}\n  a: {address: y, password_env: "
       "BOILER_PW}\n",
       "module 'a' appears twice"},
      {"modules: {a: {address: x, address: y, password_env: BOILER_PW}}\n",
       "module 'a': key 'address' appears twice"},
      {"modules: {a: 3}\n", "module 'a': wants a map of address"},
      {"modules: {'': {address: x, password_env: BOILER_PW}}\n",
       "a module's name must be a non-empty text"},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.yaml);
    const std::string reason = refusal(each.yaml);
    const std::string prefix = (dir_.path() / "exporter.yml").string() + ": ";
    // Only the start is compared, so a row may stop before text it does not want to fix, such as
    // the line number yaml-cpp puts in its own error.
    EXPECT_TRUE(reason.starts_with(prefix + each.reason)) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
    // hunter2 is the value in the row with the unknown key 'password'. The message may name the
    // key, but must not quote what was written under it.
    EXPECT_EQ(reason.find("hunter2"), std::string::npos) << "a value never shows";
    EXPECT_EQ(reason.find("s3cret"), std::string::npos);
  }
  // The same module without a mistake loads. This shows that the rows above are refused for their
  // own mistake and not for the parts they share.
  EXPECT_TRUE(refusal("modules: {a: {address: x, password_env: BOILER_PW}}\n").empty());
}

// A password pasted into the wrong key, which no output may repeat.
constexpr std::string_view kPastedSecret = "Xk9+pelto!";

// Each mistake an operator makes, told at load in one line naming the file, the module and the
// key, and why; the same line is the body of a failed reload and its log line.
TEST_F(ConfigTest, OperatorMistakesAreToldPlainlyAndNeverRepeatASecret) {
  dir_.write("empty.pw", "");
  // Unlike empty.pw this file has content, but not on the line that counts. The two get different
  // reasons, and the second line must not be taken as the password instead.
  dir_.write("blank.pw", "\nsecond line\n");
  // 65 KiB is 66560 bytes, 1 KiB over the 64 KiB limit of 65536.
  dir_.write("huge.pw", std::string(65 * 1024, 'x'));
  fs::create_directory(dir_.path() / "pwdir");
  // A plain open of a FIFO for reading also waits for a writer. If the loader stopped checking the
  // file type without blocking, the pipe.pw row would hang the test and not merely fail it.
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.pw").c_str(), 0600), 0) << "no writer: a read blocks";
  const std::string dir = dir_.path().string();
  // Expected where the name given could itself be a password. The rows show the line drawn:
  // missing.pw is repeated with its full path, while secrets/boiler and lower_case are withheld,
  // although both are plausible names.
  const std::string notRepeated = " (the value is not repeated: it may be a password)";
  // These reasons are complete, unlike those in the test before. The paths in them are the
  // resolved ones: './pwdir' is reported as the scratch directory followed by /pwdir, without the
  // dot.
  const struct {
    std::string settings; // of module 'a'
    std::string reason;   // after "FILE: module 'a': "
  } cases[] = {
      {"address: '127.0.0.1:9696', password_env: BOILER_PW",
       "address '127.0.0.1:9696' holds a port: give the address alone, and port: 9696"},
      {"address: '[::1]:9697', password_env: BOILER_PW",
       "address '[::1]:9697' holds a port: give the address alone, and port: 9697"},
      {"address: 'pumps.example:80', password_env: BOILER_PW",
       "address 'pumps.example:80' holds a port: give the address alone, and port: 80"},
      {"address: '1:2:3', password_env: BOILER_PW",
       "address '1:2:3' is not a host name or an IP address (a port goes in port:, apart)"},
      {"address: '999.0.2.1', password_env: BOILER_PW",
       "address '999.0.2.1' is not a host name or an IP address"},
      {"address: '10.1', password_env: BOILER_PW",
       "address '10.1' is not a host name or an IP address"},
      {"address: '-pumps.example', password_env: BOILER_PW",
       "address '-pumps.example' is not a host name or an IP address"},
      {"address: 'pumps..example', password_env: BOILER_PW",
       "address 'pumps..example' is not a host name or an IP address"},
      {"address: x, password_file: missing.pw",
       "password_file " + dir + "/missing.pw cannot be read: no such file"},
      {"address: x, password_file: ./pwdir",
       "password_file " + dir + "/pwdir cannot be read: it is a directory"},
      {"address: x, password_file: boiler.pw/inner.pw",
       "password_file " + dir +
           "/boiler.pw/inner.pw cannot be read: a part of its path is not "
           "a directory"},
      {"address: x, password_file: pipe.pw",
       "password_file " + dir + "/pipe.pw cannot be read: it is not a regular file"},
      {"address: x, password_file: huge.pw",
       "password_file " + dir + "/huge.pw cannot be read: it is larger than 64 KiB"},
      {"address: x, password_file: empty.pw", "password_file " + dir + "/empty.pw is empty"},
      {"address: x, password_file: blank.pw",
       "password_file " + dir +
           "/blank.pw has an empty first line, which is where the password "
           "goes"},
      {"address: x, password_env: EMPTY_PW", "password_env names EMPTY_PW, which is empty"},
      {"address: x, password_file: '" + std::string(kPastedSecret) + "'",
       "password_file names a file that cannot be read: no such file" + notRepeated},
      {"address: x, password_file: secrets/boiler",
       "password_file names a file that cannot be read: no such file" + notRepeated},
      {"address: x, password_env: '" + std::string(kPastedSecret) + "'",
       "password_env names a variable that is not set" + notRepeated},
      {"address: x, password_env: lower_case",
       "password_env names a variable that is not set" + notRepeated},
  };
  const std::string file = (dir_.path() / "exporter.yml").string();
  for (const auto &each : cases) {
    SCOPED_TRACE(each.settings);
    // Compared whole, so additional text after the reason fails too. That matters for the rows
    // whose value must not be repeated.
    EXPECT_EQ(refusal("modules: {a: {" + each.settings + "}}\n"),
              file + ": module 'a': " + each.reason);
  }

  // The same through a reload: its 500 and its log line.
  exporter_test::RunningExporter exporter("modules: {a: {address: x, password_env: BOILER_PW}}\n",
                                          testEnvironment);
  for (const std::string_view key : {"password_file", "password_env"}) {
    SCOPED_TRACE(key);
    // Replaces the file the running exporter was started on, so the reload meets the mistake while
    // a good configuration is in force.
    dir_.write(exporter.configFile(), "modules: {a: {address: x, " + std::string(key) + ": '" +
                                          std::string(kPastedSecret) + "'}}\n");
    const auto reply = exporter.post("/-/reload");
    EXPECT_EQ(reply.status, 500);
    // Both refusals go on with these words, "names a file that" and "names a variable that", so
    // one check serves either key.
    EXPECT_NE(reply.body.find(std::string(key) + " names a"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find(kPastedSecret), std::string::npos) << reply.body;
  }
  const auto log = exporter.logLines();
  // One line for each of the two failed reloads. The count also shows that a normal start adds
  // nothing to this log.
  ASSERT_EQ(log.size(), 2U);
  for (const auto &line : log) {
    EXPECT_TRUE(line.starts_with("reload failed, keeping the previous configuration: ")) << line;
    EXPECT_EQ(line.find(kPastedSecret), std::string::npos) << line;
  }

  // And at start: the program's one line, and its exit status for a configuration.
  const testsupport::ScratchDir scratch;
  // The file is still as the last round of the loop left it, with the secret under password_env,
  // which is why the message looked for below is about a variable. The program looks it up in its
  // real environment, not through testEnvironment.
  const auto run =
      testsupport::runToEnd(QX40_EXPORTER_PATH, {"--config.file=" + exporter.configFile().string()},
                            testsupport::currentEnvironment(), "", scratch.path());
  EXPECT_EQ(run.exitStatus, 78);
  EXPECT_NE(run.standardError.find("password_env names a variable that is not set"),
            std::string::npos)
      << run.standardError;
  EXPECT_EQ(run.standardError.find(kPastedSecret), std::string::npos) << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
}

TEST_F(ConfigTest, AConfigurationFileThatCannotBeReadSaysWhy) {
  fs::create_directory(dir_.path() / "a directory.yml");
  // /dev/zero has no end, so the loader must turn it down by its type before it tries to read it
  // through.
  const struct {
    fs::path file;
    std::string reason;
  } cases[] = {
      {dir_.path() / "missing.yml", "cannot be read: no such file"},
      {dir_.path() / "a directory.yml", "cannot be read: it is a directory"},
      {"/dev/zero", "cannot be read: it is not a regular file"},
  };
  for (const auto &each : cases) {
    try {
      exporter::loadConfig(each.file, testEnvironment);
      // Reached only when loadConfig returns. A try block is used because the text is compared as
      // well as the type, and ADD_FAILURE lets the remaining rows run.
      ADD_FAILURE() << each.file << " loaded";
    } catch (const exporter::ConfigError &error) {
      EXPECT_EQ(error.what(), each.file.string() + ": " + each.reason);
    }
  }
  // Modes do not stop root, whom this may run as: the words are checked alone then.
  const fs::path closed = write("modules: {}\n");
  fs::permissions(closed, fs::perms::none);
  if (::geteuid() != 0) {
    EXPECT_THROW(exporter::loadConfig(closed, testEnvironment), exporter::ConfigError);
  }
  // Asks for the wording directly from the error number, so it is checked under root as well. The
  // text that follows names the user, which depends on who runs the tests, so only the start is
  // compared.
  EXPECT_TRUE(module_config::unreadableReason(EACCES).starts_with("permission denied to user "));
}

// Readable by the program's own group is the packaged service's way (root:qx40-exporter 0640);
// readable by anyone else is warned about.
TEST_F(ConfigTest, FilesOtherUsersCanReadAreWarnedAbout) {
  const auto open = dir_.write("open.pw", "open\n");
  // With perm_options::add the bits already set stay and only reading by others is added. Without
  // it, as for group.pw below, the mode is replaced, there by exactly 0640.
  fs::permissions(open, fs::perms::others_read, fs::perm_options::add);
  const auto ownGroup = dir_.write("group.pw", "group\n");
  const auto ownerAndGroup = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(ownGroup, ownerAndGroup);
  // A file that does hold a password, named by what looks like one: its name is not shown.
  const auto oddlyNamed = dir_.write(std::string(kPastedSecret), "open\n");
  fs::permissions(oddlyNamed, fs::perms::others_read, fs::perm_options::add);
  // Only root can give a file a group it is not in.
  const auto otherGroup = dir_.write("other-group.pw", "other\n");
  fs::permissions(otherGroup, ownerAndGroup);
  const bool root = ::geteuid() == 0;
  // Without root the file keeps the group it was created with and counts as readable by the
  // program's own group, so module 'e' then gives no warning.
  if (root) {
    ASSERT_EQ(::chown(otherGroup.c_str(), 0, 65534), 0);
  }
  // Module 'b' has a private file and 'd' one open only to the program's own group; neither may be
  // warned about. Modules 'a' and 'c' are open to others, and 'e' is open to a foreign group when
  // run as root.
  const auto file = write("modules: {a: {address: x, password_file: open.pw}, "
                          "b: {address: y, password_file: boiler.pw}, "
                          "c: {address: z, password_file: '" +
                          std::string(kPastedSecret) +
                          "'}, d: {address: z, password_file: group.pw},"
                          " e: {address: z, password_file: other-group.pw}}\n");
  fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
  // load() is not used here: it would write the file anew through writePrivate, and the mode set
  // just above is part of the test.
  const auto loaded = exporter::loadConfig(file, testEnvironment);
  const std::string advice = " can be read by other users; let only its owner and this "
                             "program's group read it (chmod 640, or 600)";
  // The whole list is compared, order included: the configuration file first, then the modules by
  // name. The entry for 'c' leaves out the path, because the file name looks like a password.
  std::vector<std::string> expected{"the configuration file " + file.string() + advice,
                                    "the password file of module 'a' " + open.string() + advice,
                                    "the password file of module 'c'" + advice};
  if (root) {
    expected.push_back("the password file of module 'e' " + otherGroup.string() + advice);
  }
  EXPECT_EQ(loaded.warnings, expected);
}

TEST_F(ConfigTest, AReloadThatFailsKeepsTheConfigurationInForce) {
  std::vector<std::string> log;
  write("modules: {old: {address: x, password_env: BOILER_PW}}\n");
  exporter::ConfigSource source(
      dir_.path() / "exporter.yml", [&](std::string_view line) { log.emplace_back(line); },
      testEnvironment);
  // Taken before the first reload, so the check after the failed one can compare what current()
  // gives with it and need not go by module names alone.
  const auto before = source.current();

  write("modules: {new: {address: x}}\n");
  // reload() returns the reason when it fails and nothing when it succeeds. The sense is the
  // reverse of a success flag, so the EXPECT_FALSE further down is the check for a reload that
  // worked.
  const auto failure = source.reload();
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("module 'new': has no password source"), std::string::npos);
  EXPECT_EQ(source.current(), before);
  EXPECT_TRUE(source.current()->modules.contains("old"));
  // The failed reload gives one line, and the first load in the constructor gave none.
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0], "reload failed, keeping the previous configuration: " + *failure);

  write("modules: {new: {address: x, password_env: BOILER_PW}}\n");
  EXPECT_FALSE(source.reload());
  EXPECT_TRUE(source.current()->modules.contains("new"));
  // A reload replaces the modules as a whole; 'old' is gone because the new file does not list it,
  // not merged with 'new'.
  EXPECT_FALSE(source.current()->modules.contains("old"));
  EXPECT_EQ(log.back(), "configuration reloaded: 1 modules");
}

// The margin is 500 ms: "10" leaves 9500 ms, and "30" leaves 29500 ms, which the module's 10 s
// cuts down. With "0.4" the margin would take more than there is, so the full 400 ms is the
// budget. A header that is absent, empty, zero, negative, not finite or not wholly a number, such
// as "1.5s" or " 1", leaves the module's timeout alone to decide.
TEST(ProbeBudget, TheScrapeTimeoutLessItsMarginCappedByTheModuleTimeout) {
  const struct {
    std::optional<std::string_view> header;
    std::chrono::milliseconds moduleTimeout;
    std::chrono::milliseconds budget;
  } cases[] = {
      {std::nullopt, 10s, 10s}, {"10", 10s, 9500ms}, {"30", 10s, 10s}, {"1.5", 10s, 1000ms},
      {"2.25", 1s, 1s},         {"0.4", 10s, 400ms}, {"", 3s, 3s},     {"abc", 3s, 3s},
      {"-5", 3s, 3s},           {"0", 3s, 3s},       {"nan", 3s, 3s},  {"inf", 3s, 3s},
      {"1.5s", 3s, 3s},         {" 1", 3s, 3s},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(exporter::probeBudget(each.header, each.moduleTimeout), each.budget)
        << each.header.value_or("(none)");
  }
}

} // namespace
