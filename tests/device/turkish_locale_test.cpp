// Header matching under a Turkish locale, set the way the window's application object sets it:
// setlocale(LC_ALL, "") with the locale named in the environment. There the C library does not
// fold 'I' to 'i'.
#include "body_text.h"
#include "device/endpoint_lookup.h"
#include "memory_source.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using device::ReadStatus;

// Runs the test under tr_TR.UTF-8 and puts the locale and LC_ALL back afterwards.
class TurkishLocale : public testing::Test {
protected:
  void SetUp() override {
    if (const char *before = std::getenv("LC_ALL")) {
      environmentBefore_ = before;
    }
    localeBefore_ = std::setlocale(LC_ALL, nullptr);
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr)
        << "tr_TR.UTF-8 is missing (tools/packages/tests.txt installs locales-all)";
    // Shows that the locale is in force, not merely named.
    ASSERT_NE(std::tolower('I'), 'i');
  }

  void TearDown() override {
    if (environmentBefore_) {
      ::setenv("LC_ALL", environmentBefore_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, localeBefore_.c_str());
  }

private:
  std::optional<std::string> environmentBefore_;
  std::string localeBefore_;
};

TEST_F(TurkishLocale, HeaderNamesAndValuesFoldOnlyAsciiLetters) {
  const struct {
    std::string bytes;
    std::optional<std::string> body;
  } replies[] = {
      // Kept open after the last chunk: read until close instead, it would stall and fail.
      {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: GZIP, CHUNKED\r\n\r\n2\r\nhi\r\n0\r\n\r\n", "hi"},
      {"hTTp/1.0 200 OK\r\nCONTENT-LENGTH: 2\r\n\r\nhi", "hi"},
      // A dotted capital I is no ASCII letter and matches nothing.
      {"HTTP/1.1 200 OK\r\nTRANSFER-ENCOD\xc4\xb0NG: chunked\r\n\r\nx", std::nullopt},
  };
  for (const auto &reply : replies) {
    testsupport::MemorySource source(reply.bytes, ReadStatus::timeout);
    EXPECT_EQ(testsupport::readReplyText(source), testsupport::replyTextOf(reply.body))
        << reply.bytes;
  }
}

TEST_F(TurkishLocale, PortDigitsAreReadAsAscii) {
  EXPECT_EQ(device::portNumber("9696"), std::optional<std::uint16_t>(9696));
  EXPECT_EQ(device::portNumber("\xd9\xa9"), std::nullopt); // an Arabic-Indic nine
}

} // namespace
