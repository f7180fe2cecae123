#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace exporter {

// The users of a web configuration and their bcrypt hashes. A password that was checked right
// is remembered, so that a kept-alive scrape does not cost a bcrypt (tens of milliseconds)
// each time; a user not configured is checked against a decoy hash of the same cost, so that
// the time taken does not tell which users exist.
class BasicAuth {
public:
  explicit BasicAuth(std::map<std::string, std::string, std::less<>> users);

  // Any thread.
  bool allows(std::string_view user, std::string_view password);

private:
  using Digest = std::array<std::uint8_t, 32>;

  const std::map<std::string, std::string, std::less<>> users_;
  const std::string decoy_;
  std::mutex mutex_;
  std::set<Digest> remembered_; // of user, hash and password together
};

} // namespace exporter
