#include "device/status_exchange.h"
#include "process_usage.h"
#include "sim_process.h"
#include "waits.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

constexpr int kWarmUpExchanges = 200;
constexpr int kSoakExchanges = 10000;
// Resident memory may move by allocator noise; a leak of a few dozen bytes per exchange
// would already fail it.
constexpr long kResidentToleranceKiB = 256;

class SteadySoak : public testing::Test {
protected:
  // True when the exchange brought a whole status document with the usual number of lines.
  bool exchangeOnce() {
    device::ReplyLines lines;
    if (!device::getStatusDocument(url_, lines, testsupport::kLongWait)) {
      return false;
    }
    const std::string_view text = device::replyText(lines);
    return lines.size() == documentLines_ && text.find("<DigitalInput1>") != std::string::npos &&
           text.find("</TemperatureInput8>") != std::string::npos;
  }

  // The simulator keeps every connection open after its reply, so each exchange must close
  // its own connection to leave nothing behind.
  testsupport::SimProcess simulator_{{"--port", "0", "--exit-after", "300", "--keep-open"}};
  std::string url_ =
      "http://127.0.0.1:" + std::to_string(simulator_.port()) + "/current_state.xml?pw=pelto";
  std::size_t documentLines_ = 0;
};

TEST_F(SteadySoak, TenThousandExchangesLeaveNoDescriptorThreadOrMemoryBehind) {
  device::ReplyLines first;
  ASSERT_TRUE(device::getStatusDocument(url_, first, testsupport::kLongWait));
  documentLines_ = first.size();
  for (int i = 1; i < kWarmUpExchanges; ++i) {
    ASSERT_TRUE(exchangeOnce()) << "warm-up exchange " << i;
  }

  const soak::ProcessUsage before = soak::currentUsage();
  int failed = 0;
  for (int i = 0; i < kSoakExchanges; ++i) {
    failed += exchangeOnce() ? 0 : 1;
  }
  const soak::ProcessUsage after = soak::currentUsage();

  EXPECT_EQ(failed, 0) << "of " << kSoakExchanges << " exchanges";
  SCOPED_TRACE(testing::Message() << "before: " << before << "; after: " << after);
  EXPECT_EQ(after.openDescriptors, before.openDescriptors);
  EXPECT_EQ(after.threads, before.threads);
  if (soak::kResidentMemoryIsMeaningful) {
    EXPECT_LE(after.residentKiB - before.residentKiB, kResidentToleranceKiB);
  }
}

} // namespace
