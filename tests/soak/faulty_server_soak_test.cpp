#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "fault_plan.h"
#include "scripted_server.h"
#include "status_document.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using namespace std::chrono_literals;
using device::ReplyLines;

constexpr int kExchanges = 1000;
// Short, so that a stall makes a timeout quickly; long beside a loopback reply and the brief
// pauses of the plans.
constexpr auto kDataWait = 200ms;

// QX40_SOAK_SEED replays a run that failed; without it every run picks a new seed.
unsigned runSeed() {
  if (const char *text = std::getenv("QX40_SOAK_SEED")) {
    const std::string_view digits(text);
    unsigned seed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
      throw std::invalid_argument("QX40_SOAK_SEED is not a whole number: '" + std::string(digits) +
                                  "'");
    }
    return seed;
  }
  return std::random_device{}();
}

TEST(FaultySoak, EveryExchangeIsJudgedAsTheServerChose) {
  const unsigned seed = runSeed();
  // In the output of every run, passed or failed, so that any run can be replayed.
  std::cout << "faulty server soak: seed " << seed << " (QX40_SOAK_SEED=" << seed << " replays it)"
            << std::endl;
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set QX40_SOAK_SEED to replay it)");
  std::mt19937 random(seed);
  const std::string document = testsupport::statusDocument();
  const ReplyLines untouched{"left from before"};

  for (int i = 0; i < kExchanges; ++i) {
    const soak::FaultPlan plan = soak::randomFaultPlan(random, document);
    testsupport::ScriptedServer server(plan.script);
    ReplyLines lines = untouched;
    const bool answered = device::getStatusDocument(
        "http://127.0.0.1:" + std::to_string(server.port()) + "/current_state.xml?pw=pelto", lines,
        kDataWait);

    ASSERT_EQ(answered, plan.body.has_value()) << "exchange " << i << ": " << plan.describe();
    // The lines are cut as the device tests check; here it matters that they are the bytes
    // that came, all of them and nothing else.
    ASSERT_EQ(lines, plan.body ? device::bodyLines(*plan.body) : untouched)
        << "exchange " << i << ": " << plan.describe();
  }
}

} // namespace
