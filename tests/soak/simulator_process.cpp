/*
 * Starts the simulator with its output going to a log in a scratch directory, then polls that log
 * until the line naming the port appears. The child's end or the deadline breaks off the wait with
 * an exception that carries the log text last read.
 */
#include "simulator_process.h"

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

namespace soak {
namespace {

constexpr auto kReadyWait = std::chrono::seconds(10);
const char *const kLogName = "qx40-sim.log";

std::vector<std::string> simulatorCommand(const std::vector<std::string> &options) {
  std::vector<std::string> command{QX40_SIM_PATH, "--port", "0"};
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

} // namespace

// scratch_ is declared before process_, so the directory exists before the log path is formed and
// outlives the child on destruction.
SimulatorProcess::SimulatorProcess(const std::vector<std::string> &options)
    : process_(simulatorCommand(options), scratch_.path() / kLogName) {
  // The newline belongs to the pattern so that a half-written line cannot yield a port cut short,
  // such as 80 for 8080.
  const std::regex ready("qx40-sim listening on 127\\.0\\.0\\.1:([0-9]+)\n");
  const auto giveUp = std::chrono::steady_clock::now() + kReadyWait;
  std::string log;
  while (std::chrono::steady_clock::now() < giveUp && process_.running()) {
    log = scratch_.read(kLogName);
    std::smatch found;
    if (std::regex_search(log, found, ready)) {
      port_ = static_cast<std::uint16_t>(std::stoul(found[1].str()));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("qx40-sim did not get ready; its output: '" + log + "'");
}

} // namespace soak
