#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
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
// the time taken does not tell which users exist. Failed logins cannot take the machine: only
// a few bcrypt checks run at once, a check that finds them all taken waits briefly and is then
// refused, and a remembered password never waits behind them.
class BasicAuth {
public:
  struct Limits {
    unsigned checksAtOnce = defaultChecksAtOnce();
    std::chrono::milliseconds wait{250}; // for a check to start, past which it is refused
  };
  // The cores less one, at least one: one core stays for the scrapes.
  static unsigned defaultChecksAtOnce();

  // What the checks did so far.
  struct Counts {
    std::uint64_t checked = 0;     // bcrypt checks run
    std::uint64_t refusedBusy = 0; // refused unchecked, every check being taken
    unsigned mostAtOnce = 0;
  };

  explicit BasicAuth(std::map<std::string, std::string, std::less<>> users, Limits limits);
  explicit BasicAuth(std::map<std::string, std::string, std::less<>> users)
      : BasicAuth(std::move(users), Limits{}) {}

  // Any thread.
  bool allows(std::string_view user, std::string_view password);
  Counts counts() const;

private:
  using Digest = std::array<std::uint8_t, 32>;

  // A slot for one bcrypt check, or nothing when none freed within the wait.
  bool takeSlot();
  void releaseSlot();

  const std::map<std::string, std::string, std::less<>> users_;
  const std::string decoy_;
  const Limits limits_;
  mutable std::mutex mutex_;
  std::set<Digest> remembered_; // of user, hash and password together
  std::condition_variable slotFree_;
  unsigned running_ = 0;
  Counts counts_;
};

} // namespace exporter
