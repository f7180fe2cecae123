// What the window and the command-line reader share: the request URL, what a reply comes to and
// what that reports.
#include "connection_error.h"
#include "device/command_outcome.h"
#include "device/request_url.h"

#include <gtest/gtest.h>

namespace {

using device::CommandOutcome;

TEST(RequestUrl, JoinsTheBoxTextsExactlyAsTyped) {
  struct Case {
    const char *address, *port, *password, *url;
  };
  const Case cases[] = {
      {"192.168.1.50", "9696", "pelto", "http://192.168.1.50:9696/current_state.xml?pw=pelto"},
      {"", "", "", "http://:/current_state.xml?pw="},
      {" host ", " 80", "a b&c#d?e/f@g%h",
       "http:// host : 80/current_state.xml?pw=a b&c#d?e/f@g%h"},
      {"[::1]", "8080", "p\xc3\xa4ss", "http://[::1]:8080/current_state.xml?pw=p\xc3\xa4ss"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(device::requestUrl(c.address, c.port, c.password), c.url) << c.url;
}

// A marker counts only with its exact case and closing '>': "<DigitalInput10>" has a '0' where
// "<DigitalInput1>" needs the '>', so it goes unrecognised. The second row holds both markers and
// must come out as readings, which fixes the order of the tests. Without an answer the text is
// ignored, even when it holds the success marker.
TEST(CommandOutcome, TheMarkersDecideAndSuccessIsTestedFirst) {
  struct Case {
    bool answered;
    const char *replyText;
    CommandOutcome expected;
  };
  const Case cases[] = {
      {true, "<CurrentState>\r\n<DigitalInput1>\r\n  <Name>x</Name>\r\n",
       CommandOutcome::readingsReceived},
      {true, "<LoginKey>\r\n<DigitalInput1>\r\n", CommandOutcome::readingsReceived},
      {true, "<html><LoginKey>abc</LoginKey></html>\r\n", CommandOutcome::passwordRefused},
      {true, "<DigitalInput10>\r\n", CommandOutcome::replyUnrecognised},
      {true, "<digitalinput1>\r\n<loginkey>\r\n", CommandOutcome::replyUnrecognised},
      {true, "<html>404 Not Found</html>\r\n", CommandOutcome::replyUnrecognised},
      {true, "", CommandOutcome::replyUnrecognised},
      {false, "", CommandOutcome::exchangeFailed},
      {false, "<DigitalInput1>\r\n", CommandOutcome::exchangeFailed},
  };
  for (const Case &c : cases)
    EXPECT_EQ(device::judgeExchange(c.answered, c.replyText), c.expected) << c.replyText;
}

TEST(CommandOutcome, StatusTextOfEachOutcome) {
  EXPECT_EQ(device::outcomeStatusText(CommandOutcome::readingsReceived), "Connection Established.");
  EXPECT_EQ(device::outcomeStatusText(CommandOutcome::passwordRefused), "Wrong Password.");
  EXPECT_EQ(device::outcomeStatusText(CommandOutcome::exchangeFailed),
            testsupport::kConnectionErrorText);
  // An unrecognised reply has no status text at all, so a caller has to test the result before
  // using it.
  EXPECT_FALSE(device::outcomeStatusText(CommandOutcome::replyUnrecognised));
}

} // namespace
