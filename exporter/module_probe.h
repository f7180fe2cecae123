#pragma once

#include "device/command_outcome.h"
#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "exporter/exporter_config.h"

#include <chrono>
#include <optional>

namespace exporter {

struct ProbeResult {
  device::CommandOutcome outcome;
  device::ReplyLines lines; // the reply, when one came
};

// The exchange object of one worker thread, made on its first probe: a connection that only
// ever asks for /metrics costs no reactor.
class WorkerExchange {
public:
  device::StatusExchange &get() {
    if (!exchange_) {
      exchange_.emplace();
    }
    return *exchange_;
  }

private:
  std::optional<device::StatusExchange> exchange_;
};

// One exchange with the module, ended by `deadline` whatever the module does, and its judgement.
ProbeResult probeModule(device::StatusExchange &exchange, const ModuleConfig &module,
                        std::chrono::steady_clock::time_point deadline);

} // namespace exporter
