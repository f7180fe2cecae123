/*
 * Turns the modules block into checked ModuleConfig values. moduleKeys supplies the table whose
 * handlers fill a ModuleKeys, forEachModule walks the block and hands each entry to a callback,
 * and withPassword completes the entry by fetching its password after the keys have been read. The
 * header's readModules template joins these steps; the overload here calls it with no extra keys
 * and drops the empty extra part. Two small helpers describe the reply limits for the exchange and
 * for the log.
 */
#include "module-config/module_config.h"

#include "module-config/module_address.h"

#include <algorithm>

namespace module_config {
namespace detail {

KeyTable<ModuleKeys> moduleKeys() {
  KeyTable<ModuleKeys> keys{
      {"address", "a host name or an IP address", true,
       [](const KeyValue &value, ModuleKeys &keys) { keys.module.address = urlHost(value); }},
      {"port", "a port number from 1 to 65535", false,
       [](const KeyValue &value, ModuleKeys &keys) { keys.module.port = portNumber(value); }},
  };
  // passwordKeys is written for a PasswordSource; within makes its handlers work on the password
  // member of ModuleKeys, so both sets fit in one table.
  const auto password = within(&ModuleKeys::password, passwordKeys());
  keys.insert(keys.end(), password.begin(), password.end());
  keys.push_back({"timeout", "a duration from 1ms to 10m such as 10s or 1500ms", false,
                  [](const KeyValue &value, ModuleKeys &keys) {
                    keys.module.timeout = moduleTimeout(value);
                  }});
  keys.push_back({"body_size_limit", "a size such as 1MB, 512KB or 1048576B, or 0 for none", false,
                  [](const KeyValue &value, ModuleKeys &keys) {
                    keys.module.bodySizeLimit = bodySizeLimit(value);
                  }});
  return keys;
}

void forEachModule(const YAML::Node &modules, const std::filesystem::path &file,
                   const std::function<void(const std::string &name, const YAML::Node &settings,
                                            const Place &place)> &each) {
  const Place place(file.string());
  if (!modules.IsMap()) {
    place.fail("modules wants a map from module names to their settings");
  }
  std::vector<std::string> names;
  for (const auto &entry : modules) {
    // A list, map or null used as a key becomes an empty name, so it meets the same error as an
    // empty text.
    const std::string name = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (name.empty()) {
      place.fail("a module's name must be a non-empty text");
    }
    // Iterating a YAML map can yield the same key twice, and the emplace in readModules would
    // silently keep the first entry.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      place.fail("module " + inQuotes(name) + " appears twice");
    }
    names.push_back(name);
    // Runs during the walk, so earlier modules are already read, with their passwords fetched,
    // when a later entry fails.
    each(name, entry.second, place.inside("module " + inQuotes(name)));
  }
}

ModuleConfig withPassword(ModuleKeys keys, const Place &place, std::string_view name,
                          const ModulesOrigin &origin, std::vector<std::string> &warnings) {
  const auto password =
      readPassword(keys.password, place, "module " + inQuotes(name),
                   PasswordLookup{origin.file.parent_path(), origin.environment, warnings});
  // Nothing comes back only when neither key was given; readPassword reports its other failures
  // itself.
  if (!password) {
    place.fail("has no password source; give password_file or password_env");
  }
  keys.module.password = *password;
  // A member of a local is not moved implicitly on return, so the move is spelled out.
  return std::move(keys.module);
}

} // namespace detail

device::ReplyLimits replyLimits(const ModuleConfig &module) {
  return {kHeadSizeLimit, module.bodySizeLimit};
}

std::string limitPassedText(const ModuleConfig &module, device::PassedLimit passed) {
  // Whatever is not `head` is worded as the body limit, so callers rule out `none` first, as
  // Bridge::onPoll does. value_or keeps a module without a body limit from being read through an
  // empty optional.
  return "the reply went past " +
         (passed == device::PassedLimit::head
              ? "the head limit of " + std::to_string(kHeadSizeLimit) + " bytes"
              : "body_size_limit (" + std::to_string(module.bodySizeLimit.value_or(0)) + " bytes)");
}

std::map<std::string, ModuleConfig, std::less<>> readModules(const YAML::Node &modules,
                                                             const ModulesOrigin &origin,
                                                             std::vector<std::string> &warnings) {
  struct NoKeys {};
  std::map<std::string, ModuleConfig, std::less<>> plain;
  // Passing four arguments selects the template, so this is no recursion. The temporary map lives
  // until the loop ends, which lets each module be moved out of it.
  for (auto &[name, configured] : readModules(modules, origin, KeyTable<NoKeys>{}, warnings)) {
    plain.emplace(name, std::move(configured.module));
  }
  return plain;
}

} // namespace module_config
