#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <yaml-cpp/yaml.h>

namespace module_config {

// One line naming the file, the module and the key at fault. It never holds a password.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string inQuotes(std::string_view text);

// Where a value sits, said at the start of its error: "FILE" or "FILE: module 'NAME'".
class Place {
public:
  explicit Place(std::string name) : name_(std::move(name)) {}

  // A place inside this one: "FILE: module 'NAME'" inside "FILE".
  Place inside(std::string_view what) const { return Place(name_ + ": " + std::string(what)); }
  [[noreturn]] void fail(std::string_view reason) const;

private:
  std::string name_;
};

// The value of one key, as the key's reader sees it.
class KeyValue {
public:
  KeyValue(const YAML::Node &node, const Place &place, std::string_view key, std::string_view takes)
      : node_(node), place_(place), key_(key), takes_(takes) {}

  const YAML::Node &node() const { return node_; }
  // The place of a map under this key, to read with readKeys: "FILE: mqtt".
  Place inside() const { return place_.inside(key_); }
  // The one non-empty text it holds; fails with "KEY wants TAKES" otherwise.
  const std::string &text() const;
  // Fails with "KEY 'TEXT' is not TAKES". Only for values that cannot be secrets.
  [[noreturn]] void refuse() const;
  // Fails with "KEY REASON".
  [[noreturn]] void fail(std::string_view reason) const;

private:
  const YAML::Node &node_;
  const Place &place_;
  std::string_view key_;
  std::string_view takes_;
};

// One key of a YAML map: its name, what its value must be, and how that value is read into a
// Target. One table gives the check for unknown keys, the list of known keys in its message,
// and the reading, so that the three never disagree.
template <typename Target> struct Key {
  std::string name;
  std::string takes; // "a port number from 1 to 65535"
  bool required = false;
  std::function<void(const KeyValue &value, Target &target)> read;
};

template <typename Target> using KeyTable = std::vector<Key<Target>>;

// A table's keys, each reading into the member `part` of a larger target: so that a caller
// adds its own keys to a table of this library's.
template <typename Outer, typename Inner>
KeyTable<Outer> within(Inner Outer::*part, const KeyTable<Inner> &table) {
  KeyTable<Outer> outer;
  for (const auto &key : table) {
    outer.push_back({key.name, key.takes, key.required,
                     [part, read = key.read](const KeyValue &value, Outer &target) {
                       read(value, target.*part);
                     }});
  }
  return outer;
}

namespace detail {
struct KeyEntry {
  std::string_view name;
  bool required;
};
// Checks that `map` is a map whose keys are each in `keys` once, and that the required ones are
// there; fails at `place` otherwise. The values of the keys, in the order of `keys`.
std::vector<std::optional<YAML::Node>> checkedValues(const YAML::Node &map, const Place &place,
                                                     const std::vector<KeyEntry> &keys);
} // namespace detail

// Reads the map at `place` into `target` by the table, key by key in the table's order.
template <typename Target>
void readKeys(const KeyTable<Target> &table, const YAML::Node &map, const Place &place,
              Target &target) {
  std::vector<detail::KeyEntry> keys;
  keys.reserve(table.size());
  for (const auto &key : table) {
    keys.push_back({key.name, key.required});
  }
  const auto values = detail::checkedValues(map, place, keys);
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (values[index]) {
      table[index].read(KeyValue(*values[index], place, table[index].name, table[index].takes),
                        target);
    }
  }
}

} // namespace module_config
