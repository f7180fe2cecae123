/*
 * Checks a YAML map against a table of keys and builds the one-line errors for what does not fit.
 * checkedValues runs before the readers, so an unknown, repeated or missing key fails before the
 * target is touched. An error gains its prefixes on the way out: KeyValue puts the key before the
 * reason, then Place puts the file before both.
 */
#include "module-config/key_table.h"

#include <algorithm>

namespace module_config {
namespace {

// "a, b, c": the table's order, which is the order the manual page gives them in.
std::string listed(const std::vector<detail::KeyEntry> &keys) {
  std::string list;
  for (const auto &key : keys) {
    list += list.empty() ? "" : ", ";
    list += key.name;
  }
  return list;
}

std::string keyText(const YAML::Node &key) {
  // A map or list used as a key becomes empty text, which is then reported as the unknown key ''.
  return key.IsScalar() ? key.Scalar() : std::string();
}

} // namespace

std::string inQuotes(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

void Place::fail(std::string_view reason) const {
  throw ConfigError(name_ + ": " + std::string(reason));
}

const std::string &KeyValue::text() const {
  // A key written with no value is null, not a scalar, so it fails here as well.
  if (!node_.IsScalar() || node_.Scalar().empty()) {
    fail("wants " + std::string(takes_));
  }
  return node_.Scalar();
}

void KeyValue::refuse() const {
  fail(inQuotes(text()) + " is not " + std::string(takes_));
}

void KeyValue::fail(std::string_view reason) const {
  place_.fail(std::string(key_) + " " + std::string(reason));
}

namespace detail {

std::vector<std::optional<YAML::Node>> checkedValues(const YAML::Node &map, const Place &place,
                                                     const std::vector<KeyEntry> &keys) {
  const bool one = keys.size() == 1;
  if (!map.IsMap()) {
    place.fail(one ? "wants a map with the one key " + inQuotes(keys.front().name)
                   : "wants a map of " + listed(keys));
  }
  // One slot for each known key, at the same index as in keys; readKeys relies on that to pair
  // values with readers.
  std::vector<std::optional<YAML::Node>> values(keys.size());
  for (const auto &entry : map) {
    const std::string key = keyText(entry.first);
    const auto known = std::find_if(keys.begin(), keys.end(),
                                    [&](const KeyEntry &each) { return each.name == key; });
    if (known == keys.end()) {
      place.fail("unknown key " + inQuotes(key) +
                 (one ? " (the only key is " + inQuotes(keys.front().name) + ")"
                      : " (known: " + listed(keys) + ")"));
    }
    auto &value = values[static_cast<std::size_t>(known - keys.begin())];
    if (value) {
      place.fail("key " + inQuotes(key) + " appears twice");
    }
    // A null value fills the slot too, so a key with no value still counts as present, and as a
    // repeat.
    value.emplace(entry.second);
  }
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (keys[index].required && !values[index]) {
      place.fail(std::string(keys[index].name) + " is missing");
    }
  }
  return values;
}

} // namespace detail
} // namespace module_config
