// Basic auth's verdicts: right and wrong passwords, users not configured (checked against the
// decoy, whose own password must not let anyone in), and a remembered password.
#include "exporter/basic_auth.h"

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

} // namespace
