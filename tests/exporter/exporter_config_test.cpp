// The configuration file: what loads, what does not and why, and what a reload keeps.
#include "exporter/config_source.h"
#include "exporter/duration_text.h"
#include "exporter/exporter_config.h"
#include "exporter/probe_budget.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::optional<std::string> testEnvironment(const std::string &name) {
  if (name == "BOILER_PW") {
    return "from-the-environment";
  }
  return std::nullopt;
}

class ConfigTest : public testing::Test {
protected:
  void SetUp() override {
    // Readable by the owner only, as a password file should be.
    const auto password = dir_.write("boiler.pw", "s3cret-line\r\nsecond line\n");
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
  }

  fs::path write(const std::string &yaml) const {
    const auto file = dir_.write("exporter.yml", yaml);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
  }

  exporter::LoadedConfig load(const std::string &yaml) const {
    return exporter::loadConfig(write(yaml), testEnvironment);
  }

  // The one-line reason a file is refused; empty when it loads.
  std::string refusal(const std::string &yaml) const {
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
  const auto loaded = load("modules:\n"
                           "  boiler-room: { address: 192.0.2.40, port: 9697, "
                           "password_file: boiler.pw, timeout: 1m30s }\n"
                           "  pump house:\n"
                           "    address: pumps.example\n"
                           "    password_env: BOILER_PW\n"
                           "  v6: { address: '::1', password_env: BOILER_PW, timeout: 1500ms }\n");
  ASSERT_EQ(loaded.config.modules.size(), 3U);
  const auto &boiler = loaded.config.modules.at("boiler-room");
  EXPECT_EQ(boiler.address, "192.0.2.40");
  EXPECT_EQ(boiler.port, "9697");
  EXPECT_EQ(boiler.password, "s3cret-line") << "the first line, without its line break";
  EXPECT_EQ(boiler.timeout, 90s);
  const auto &pumps = loaded.config.modules.at("pump house");
  EXPECT_EQ(pumps.port, "9696") << "the module's own default";
  EXPECT_EQ(pumps.password, "from-the-environment");
  EXPECT_EQ(pumps.timeout, 10s);
  EXPECT_EQ(loaded.config.modules.at("v6").address, "[::1]") << "as a URL wants it";
  EXPECT_EQ(loaded.config.modules.at("v6").timeout, 1500ms);
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_TRUE(load("modules: {}\n").config.modules.empty());
}

TEST_F(ConfigTest, ABadFileIsRefusedWithOneLineNamingTheModuleAndKey) {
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
       "password_env, timeout)"},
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
    EXPECT_TRUE(reason.starts_with(prefix + each.reason)) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(reason.find("hunter2"), std::string::npos) << "a value never shows";
    EXPECT_EQ(reason.find("s3cret"), std::string::npos);
  }
  EXPECT_TRUE(refusal("modules: {a: {address: x, password_env: BOILER_PW}}\n").empty());
}

// A program that polls adds its own key to each module; the checks cover it as one of theirs.
TEST_F(ConfigTest, ACallersOwnModuleKeysAreReadAndCheckedWithTheOthers) {
  struct Polling {
    std::chrono::milliseconds interval = 5s;
  };
  const module_config::KeyTable<Polling> extra{
      {"interval", "a duration of 1s or more", false,
       [](const module_config::KeyValue &value, Polling &polling) {
         const auto interval = module_config::durationFromText(value.text());
         if (!interval || *interval < 1s) {
           value.refuse();
         }
         polling.interval = *interval;
       }},
  };
  const auto read = [&](const std::string &yaml) {
    std::vector<std::string> warnings;
    return module_config::readModules(YAML::Load(yaml), {write(yaml), testEnvironment}, extra,
                                      warnings);
  };
  const auto modules = read("{a: {address: x, password_env: BOILER_PW, interval: 2s},"
                            " b: {address: y, password_file: boiler.pw}}");
  EXPECT_EQ(modules.at("a").extra.interval, 2s);
  EXPECT_EQ(modules.at("a").module.password, "from-the-environment");
  EXPECT_EQ(modules.at("b").extra.interval, 5s) << "the caller's default";
  EXPECT_EQ(modules.at("b").module.password, "s3cret-line");

  const struct {
    std::string yaml;
    std::string reason;
  } refused[] = {
      {"{a: {address: x, password_env: BOILER_PW, intervall: 2s}}",
       "module 'a': unknown key 'intervall' (known: address, port, password_file, password_env, "
       "timeout, interval)"},
      {"{a: {address: x, password_env: BOILER_PW, interval: 500ms}}",
       "module 'a': interval '500ms' is not a duration of 1s or more"},
      {"{a: {address: x, password_env: BOILER_PW, interval: 2s, interval: 3s}}",
       "module 'a': key 'interval' appears twice"},
      {"{a: {interval: 2s}}", "module 'a': address is missing"},
  };
  for (const auto &each : refused) {
    SCOPED_TRACE(each.yaml);
    try {
      read(each.yaml);
      ADD_FAILURE() << "accepted";
    } catch (const module_config::ConfigError &error) {
      EXPECT_EQ(error.what(), (dir_.path() / "exporter.yml").string() + ": " + each.reason);
    }
  }
}

TEST_F(ConfigTest, FilesOtherUsersCanReadAreWarnedAbout) {
  const auto password = dir_.write("open.pw", "open\n");
  fs::permissions(password, fs::perms::group_read, fs::perm_options::add);
  const auto file = write("modules: {a: {address: x, password_file: open.pw}, "
                          "b: {address: y, password_file: boiler.pw}}\n");
  fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
  const auto loaded = exporter::loadConfig(file, testEnvironment);
  ASSERT_EQ(loaded.warnings.size(), 2U);
  EXPECT_EQ(loaded.warnings[0], "the configuration file " + file.string() +
                                    " can be read by other users; make it readable by its "
                                    "owner only (chmod 600)");
  EXPECT_EQ(loaded.warnings[1], "the password file of module 'a' " + password.string() +
                                    " can be read by other users; make it readable by its "
                                    "owner only (chmod 600)");
}

TEST_F(ConfigTest, AReloadThatFailsKeepsTheConfigurationInForce) {
  std::vector<std::string> log;
  write("modules: {old: {address: x, password_env: BOILER_PW}}\n");
  exporter::ConfigSource source(
      dir_.path() / "exporter.yml", [&](std::string_view line) { log.emplace_back(line); },
      testEnvironment);
  const auto before = source.current();

  write("modules: {new: {address: x}}\n");
  const auto failure = source.reload();
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("module 'new': has no password source"), std::string::npos);
  EXPECT_EQ(source.current(), before);
  EXPECT_TRUE(source.current()->modules.contains("old"));
  EXPECT_FALSE(source.reloadState().lastReloadSuccessful);
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0], "reload failed, keeping the previous configuration: " + *failure);

  write("modules: {new: {address: x, password_env: BOILER_PW}}\n");
  EXPECT_FALSE(source.reload());
  EXPECT_TRUE(source.current()->modules.contains("new"));
  EXPECT_FALSE(source.current()->modules.contains("old"));
  EXPECT_TRUE(source.reloadState().lastReloadSuccessful);
  EXPECT_EQ(log.back(), "configuration reloaded: 1 modules");
}

TEST(DurationText, PrometheusDurations) {
  const struct {
    std::string_view text;
    std::optional<std::chrono::milliseconds> duration;
  } cases[] = {
      {"10s", 10s},
      {"1500ms", 1500ms},
      {"1m30s", 90s},
      {"1h", 1h},
      {"1m500ms", 60500ms},
      {"0s", 0ms},
      {"", {}},
      {"10", {}},
      {"1.5s", {}},
      {"s", {}},
      {"-1s", {}},
      {"+1s", {}},
      {"30s1m", {}},
      {"1s1s", {}},
      {"1d", {}},
      {"1 s", {}},
      {"99999999999999999999s", {}},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(module_config::durationFromText(each.text), each.duration) << each.text;
  }
}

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
