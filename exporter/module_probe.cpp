/*
 * Runs one status request against a module and judges what came back. The lines are judged along
 * with whether the exchange succeeded, and the passed limit is asked for once the exchange is
 * over.
 */
#include "exporter/module_probe.h"

#include "device/request_url.h"

namespace exporter {

ProbeResult probeModule(device::StatusExchange &exchange, const ModuleConfig &module,
                        std::chrono::steady_clock::time_point deadline) {
  ProbeResult result{device::CommandOutcome::exchangeFailed, {}};
  const std::string url = device::requestUrl(module.address, module.port, module.password);
  const bool answered =
      exchange.getStatusDocument(url, result.lines, deadline, module_config::replyLimits(module));
  result.outcome = device::judgeExchange(answered, device::replyText(result.lines));
  result.passed = exchange.passedLimit();
  return result;
}

} // namespace exporter
