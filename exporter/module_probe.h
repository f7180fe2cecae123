#pragma once

#include "device/command_outcome.h"
#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "exporter/exporter_config.h"

#include <chrono>

namespace exporter {

struct ProbeResult {
  device::CommandOutcome outcome;
  device::ReplyLines lines;                               // the reply, when one came
  device::PassedLimit passed = device::PassedLimit::none; // one that cut the reply off
};

// One exchange with the module, ended by `deadline` whatever the module does, and kept to the
// module's limits, and its judgement.
ProbeResult probeModule(device::StatusExchange &exchange, const ModuleConfig &module,
                        std::chrono::steady_clock::time_point deadline);

} // namespace exporter
