#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "fault_plan.h"
#include "scripted_server.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace std::chrono_literals;
using device::ReplyLines;

constexpr int kExchanges = 1000;
// Short, so that a stall makes a timeout quickly; long beside a loopback reply and the brief
// pauses of the plans.
constexpr auto kDataWait = 200ms;

// QX40_SOAK_SEED replays a run that failed.
unsigned runSeed() {
  if (const char *seed = std::getenv("QX40_SOAK_SEED")) {
    return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
  }
  return std::random_device{}();
}

TEST(FaultySoak, EveryExchangeIsJudgedAsTheServerChose) {
  const unsigned seed = runSeed();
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
