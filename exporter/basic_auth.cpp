/*
 * Checks a user and password against bcrypt hashes, with a set of SHA-256 digests in front that
 * spares repeated logins the slow work. A login not in the set takes one of a limited number of
 * slots, runs bcrypt outside the lock and is remembered only if right. One mutex guards the set,
 * the slot count and the counters.
 */
#include "exporter/basic_auth.h"

#include <algorithm>
#include <crypt.h>
#include <gnutls/crypto.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace exporter {
namespace {

// Enough for every scraper of a site; past it the memory starts again.
constexpr std::size_t kRememberedMost = 1024;

int costOf(std::string_view hash) {
  // "$2y$12$..." has its cost digits at 4 and 5, giving 12.
  return (hash[4] - '0') * 10 + (hash[5] - '0'); // checked when the configuration was read
}

// bcrypt of `password` with the salt and cost of `hash`; empty when libxcrypt refuses.
std::string bcrypt(std::string_view password, const std::string &hash) {
  const auto data = std::make_unique<crypt_data>();
  const std::string text(password);
  const char *result = ::crypt_r(text.c_str(), hash.c_str(), data.get());
  if (result == nullptr || result[0] == '*') {
    return {};
  }
  return result;
}

// A hash of nothing anyone knows, at the highest cost of the configured ones.
std::string decoyFor(const std::map<std::string, std::string, std::less<>> &users) {
  int cost = 0;
  for (const auto &[user, hash] : users) {
    cost = std::max(cost, costOf(hash));
  }
  // Without users there is no cost to copy; the empty decoy makes allows() refuse everyone.
  if (cost == 0) {
    return {};
  }
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  // Given no random bytes, libxcrypt draws its own for the salt.
  if (::crypt_gensalt_rn("$2y$", static_cast<unsigned long>(cost), nullptr, 0, salt.data(),
                         static_cast<int>(salt.size())) == nullptr) {
    throw std::runtime_error("libxcrypt gives no bcrypt salt");
  }
  return bcrypt("decoy", salt.data());
}

bool sameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  // Differences are gathered over the full length, so the time does not show where the first one
  // is.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

} // namespace

unsigned BasicAuth::defaultChecksAtOnce() {
  const unsigned cores = std::thread::hardware_concurrency();
  // The core count may be reported as 0, which also gives 1; 8 cores give 7.
  return cores > 1 ? cores - 1 : 1;
}

// decoyFor() reads users_, so users_ must stay declared before decoy_.
BasicAuth::BasicAuth(std::map<std::string, std::string, std::less<>> users, Limits limits)
    : users_(std::move(users)), decoy_(decoyFor(users_)), limits_(limits) {}

bool BasicAuth::takeSlot() {
  std::unique_lock lock(mutex_);
  if (!slotFree_.wait_for(lock, limits_.wait, [this] { return running_ < limits_.checksAtOnce; })) {
    ++counts_.refusedBusy;
    return false;
  }
  ++running_;
  ++counts_.checked;
  counts_.mostAtOnce = std::max(counts_.mostAtOnce, running_);
  return true;
}

void BasicAuth::releaseSlot() {
  {
    const std::lock_guard lock(mutex_);
    --running_;
  }
  slotFree_.notify_one();
}

BasicAuth::Counts BasicAuth::counts() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

bool BasicAuth::allows(std::string_view user, std::string_view password) {
  const auto found = users_.find(user);
  const std::string &hash = found != users_.end() ? found->second : decoy_;
  // crypt_r stops at a NUL, so a password holding one would be checked only up to it.
  if (hash.empty() || password.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string key(user);
  key += '\0';
  // With the hash in the key, a digest counts only for the hash it was checked against.
  key += hash;
  key += '\0';
  key += password;
  Digest digest{};
  if (gnutls_hash_fast(GNUTLS_DIG_SHA256, key.data(), key.size(), digest.data()) < 0) {
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    if (remembered_.contains(digest)) {
      return true;
    }
  }
  if (!takeSlot()) {
    return false;
  }
  std::string computed;
  try {
    computed = bcrypt(password, hash);
  } catch (...) {
    // A slot kept after an exception would lower the limit for good.
    releaseSlot();
    throw;
  }
  releaseSlot();
  // Matching the decoy is not enough: the user must be configured too. A failed bcrypt gives an
  // empty text, which differs in length from the hash.
  const bool right = sameBytes(computed, hash) && found != users_.end();
  if (right) {
    const std::lock_guard lock(mutex_);
    if (remembered_.size() >= kRememberedMost) {
      remembered_.clear();
    }
    remembered_.insert(digest);
  }
  return right;
}

} // namespace exporter
