/*
 * Reads configurations with key tables that the caller supplies: one test adds a key to the
 * settings of each module, the other describes a whole file in which an mqtt block stands beside
 * the modules. Both write their YAML to site.yml in the fixture's directory, where boiler.pw lies
 * too, so the texts can name the password file relatively. The table's functions store values in
 * the caller's own structs, and a refused value or key surfaces as a ConfigError whose whole text
 * is compared, path first.
 */
#include "module-config/duration_text.h"
#include "module-config/key_table.h"
#include "module-config/module_config.h"
#include "module-config/password_source.h"
#include "scratch_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A configuration file beside a password file readable by its owner alone, and an environment
// that holds one password.
class KeyTables : public testing::Test {
protected:
  // The password expected from this file is s3cret-line: the first line without its CR LF, and
  // nothing of the second.
  void SetUp() override { dir_.writePrivate("boiler.pw", "s3cret-line\r\nsecond line\n"); }

  // Takes the place of the process environment, so that a test's result does not depend on what
  // the machine has set; a name other than BOILER_PW counts as unset.
  static std::optional<std::string> testEnvironment(const std::string &name) {
    return name == "BOILER_PW" ? std::optional<std::string>("from-the-environment") : std::nullopt;
  }

  // The name stays the same from call to call, so a later configuration replaces the earlier one
  // and the expected messages can name a fixed path.
  fs::path write(const std::string &yaml) const { return dir_.writePrivate("site.yml", yaml); }

  testsupport::ScratchDir dir_;
};

} // namespace

// A program that polls adds its own key to each module; the checks cover it as one of theirs.
TEST_F(KeyTables, ACallersOwnModuleKeysAreReadAndCheckedWithTheOthers) {
  struct Polling {
    std::chrono::milliseconds interval = 5s;
  };
  const module_config::KeyTable<Polling> extra{
      {"interval", "a duration of 1s or more", false,
       [](const module_config::KeyValue &value, Polling &polling) {
         // Text that is no duration and a duration that is too short are refused alike: 500ms
         // parses but is under 1 s. The dereference after the check relies on refuse() leaving by
         // an exception.
         const auto interval = module_config::durationFromText(value.text());
         if (!interval || *interval < 1s) {
           value.refuse();
         }
         polling.interval = *interval;
       }},
  };
  // The text is parsed directly, but also written out, because the reader is given the file's path
  // along with the environment.
  const auto read = [&](const std::string &yaml) {
    std::vector<std::string> warnings;
    return module_config::readModules(YAML::Load(yaml), {write(yaml), testEnvironment}, extra,
                                      warnings);
  };
  const auto modules = read("{a: {address: x, password_env: BOILER_PW, interval: 2s},"
                            " b: {address: y, password_file: boiler.pw}}");
  // Module b has no interval key, so its Polling keeps the 5 s of the member's initialiser.
  EXPECT_EQ(modules.at("a").extra.interval, 2s);
  EXPECT_EQ(modules.at("a").module.password, "from-the-environment");
  EXPECT_EQ(modules.at("b").extra.interval, 5s) << "the caller's default";
  EXPECT_EQ(modules.at("b").module.password, "s3cret-line");

  // The list of known keys is part of the comparison: the module's built-in keys come first and
  // the caller's interval last, so a new built-in key changes the expected text.
  const struct {
    std::string yaml;
    std::string reason;
  } refused[] = {
      {"{a: {address: x, password_env: BOILER_PW, intervall: 2s}}",
       "module 'a': unknown key 'intervall' (known: address, port, password_file, password_env, "
       "timeout, body_size_limit, interval)"},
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
      // Equality, not a search: text before or after the reason would fail too.
      EXPECT_EQ(error.what(), (dir_.path() / "site.yml").string() + ": " + each.reason);
    }
  }
}

// A program with a block of its own beside modules: reads it with a table of the same kind,
// password keys and all, and its errors name the block.
TEST_F(KeyTables, AnotherBlockIsReadWithATableOfItsOwn) {
  struct Broker {
    std::string url = "mqtt://127.0.0.1:1883";
    module_config::PasswordSource password;
  };
  struct Bridge {
    std::map<std::string, module_config::ModuleConfig, std::less<>> modules;
    Broker broker;
  };
  std::vector<std::string> warnings;
  const auto read = [&](const std::string &yaml) {
    const fs::path file = write(yaml);
    const module_config::ModulesOrigin origin{file, testEnvironment};
    module_config::KeyTable<Broker> brokerKeys{
        {"broker", "an mqtt:// URL", false,
         [](const module_config::KeyValue &value, Broker &broker) { broker.url = value.text(); }}};
    // passwordKeys() fills a PasswordSource; within() turns its entries into ones that fill the
    // password member of a Broker, so they can join the same table.
    const auto password = module_config::within(&Broker::password, module_config::passwordKeys());
    brokerKeys.insert(brokerKeys.end(), password.begin(), password.end());
    // The outer table hands each block's node on to a reader of its own. value.inside() carries
    // the place along, which puts "mqtt: " before the message about brocker.
    const module_config::KeyTable<Bridge> keys{
        {"modules", "a map from module names to their settings", true,
         [&](const module_config::KeyValue &value, Bridge &bridge) {
           bridge.modules = module_config::readModules(value.node(), origin, warnings);
         }},
        {"mqtt", "a map of the broker's settings", false,
         [&](const module_config::KeyValue &value, Bridge &bridge) {
           module_config::readKeys(brokerKeys, value.node(), value.inside(), bridge.broker);
         }},
    };
    Bridge bridge;
    module_config::readKeys(keys, YAML::LoadFile(file.string()),
                            module_config::Place(file.string()), bridge);
    return bridge;
  };
  const auto bridge =
      read("modules: {a: {address: x, password_env: BOILER_PW}}\n"
           "mqtt: {broker: 'mqtt://broker.example:1883', password_file: boiler.pw}\n");
  EXPECT_EQ(bridge.broker.url, "mqtt://broker.example:1883");
  // The file name is kept as written here; the password itself is not read by this table.
  EXPECT_EQ(bridge.broker.password.file, "boiler.pw");
  EXPECT_EQ(bridge.modules.at("a").password, "from-the-environment");
  // A file without an mqtt block is accepted and leaves the struct's default URL.
  EXPECT_EQ(read("modules: {}\n").broker.url, "mqtt://127.0.0.1:1883");

  const std::string file = (dir_.path() / "site.yml").string();
  try {
    read("modules: {}\nmqtt: {brocker: x}\n");
    ADD_FAILURE() << "accepted";
  } catch (const module_config::ConfigError &error) {
    EXPECT_EQ(error.what(), file + ": mqtt: unknown key 'brocker' (known: broker, password_file, "
                                   "password_env)");
  }
  try {
    read("modules: {}\nmqt: {}\n");
    ADD_FAILURE() << "accepted";
  } catch (const module_config::ConfigError &error) {
    // At the top level there is no block to name, so the reason follows the path at once.
    EXPECT_EQ(error.what(), file + ": unknown key 'mqt' (known: modules, mqtt)");
  }
}
