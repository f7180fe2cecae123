// Basic auth's verdicts: right and wrong passwords, users not configured (checked against the
// decoy, whose own password must not let anyone in), a remembered password, and a flood of
// wrong ones that cannot hold up the right one.
#include "exporter/basic_auth.h"
#include "password_flood.h"

#include <gtest/gtest.h>

namespace {

// htpasswd -nbB -C 4 alice secret, and bob 'p:ss word'
const std::map<std::string, std::string, std::less<>> kUsers{
    {"alice", "$2y$04$1iffzKl20Hzirb9/tRm/m.hsbpncch8os7HLyHCCYJKi7c8iqMQx."},
    {"bob", "$2y$04$0D48wIDxnnPuSNynYb5jNufMPWz9TtDWTzUsvydGoOJCWJWJqYdmG"},
};

TEST(BasicAuth, OnlyTheRightPasswordOfAConfiguredUser) {
  exporter::BasicAuth auth(kUsers);
  const struct {
    std::string_view user, password;
    bool allowed;
  } cases[] = {
      {"alice", "secret", true},
      {"bob", "p:ss word", true},
      {"alice", "p:ss word", false}, // another user's password
      {"alice", "secre", false},
      {"alice", "secret ", false},
      {"alice", "", false},
      {"Alice", "secret", false}, // user names are exact
      {"carol", "secret", false}, // not configured
      {"carol", "decoy", false},  // the decoy hash's own password
      {"", "", false},
      {"alice", std::string_view("secret\0x", 8), false},
  };
  for (int round = 0; round < 2; ++round) { // the second round from what was remembered
    for (const auto &each : cases) {
      SCOPED_TRACE(std::string(each.user) + ":" + std::string(each.password));
      EXPECT_EQ(auth.allows(each.user, each.password), each.allowed);
    }
  }
}

TEST(BasicAuth, NoUsersAllowsNobody) {
  exporter::BasicAuth auth({});
  EXPECT_FALSE(auth.allows("alice", "secret"));
  EXPECT_FALSE(auth.allows("", ""));
}

// 40 clients sending wrong passwords (the real flood lasts 10 s; here `kFlood`) while a
// scraper with the right one checks again and again: never more bcrypt checks at once than
// the limit, the ones beyond it refused, and the right password let in every time without
// going near the checks, its first time apart. Judged by what the checks counted, not by
// how long anything took.
TEST(BasicAuth, AFloodOfWrongPasswordsNeverHoldsUpTheRightOne) {
  constexpr int kClients = 40;
  constexpr auto kFlood = std::chrono::milliseconds(300);
  exporter::BasicAuth auth(kUsers, {2, std::chrono::milliseconds(5)});
  ASSERT_TRUE(auth.allows("alice", "secret"));
  const auto before = auth.counts();
  EXPECT_EQ(before.checked, 1U);

  const auto flood = exporter_test::flood(
      kClients, kFlood,
      [&](int client) { return auth.allows(client % 2 == 0 ? "alice" : "mallory", "guess"); },
      [&] { return auth.allows("alice", "secret"); });
  const auto after = auth.counts();
  EXPECT_EQ(flood.rightRefused, 0) << "of " << flood.rightTries;
  EXPECT_EQ(flood.wrongLetIn, 0U);
  EXPECT_LE(after.mostAtOnce, 2U);
  EXPECT_GT(after.refusedBusy, 0U) << "40 clients on 2 checks must find them taken";
  // Every check and every refusal is a wrong password's: the right one went to neither.
  EXPECT_EQ(after.checked - before.checked + after.refusedBusy, flood.wrongTries);
}

} // namespace
