/*
 * Runs qx40-mqtt as a child process and follows it through its log. The child gets the test's
 * environment with the module password and the caller's entries added, and its standard error goes
 * to a file that log() reads afresh on each call. waitForLog repeats that reading until a text has
 * occurred often enough or the time is up.
 */
#include "bridge_process.h"

#include "broker_process.h"
#include "child_output.h"
#include "current_environment.h"
#include "eventually.h"
#include "substrings.h"

#include <algorithm>
#include <atomic>
#include <csignal>

namespace mqtt_test {
namespace {

// The counter gives each bridge started by this test process its own file, so a restart in the
// same directory does not count lines of the run before.
std::filesystem::path newLogFile(const testsupport::ScratchDir &dir) {
  static std::atomic<int> started{0};
  return dir.path() / ("bridge-" + std::to_string(++started) + ".log");
}

// The test's own environment, with `environment` over it.
std::vector<std::string> withModulePassword(std::vector<std::string> environment) {
  std::vector<std::string> result = testsupport::currentEnvironment();
  // Names are compared with their equals sign, so PATH= does not remove PATHS=.
  std::erase_if(result, [&](const std::string &entry) {
    return std::ranges::any_of(environment, [&](const std::string &given) {
      return entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
    });
  });
  result.push_back(std::string(kPasswordVariable) + "=pelto");
  result.insert(result.end(), environment.begin(), environment.end());
  return result;
}

} // namespace

// The indentation and the final newline let entries be joined directly below a "modules:" line.
std::string moduleEntry(std::string_view name, unsigned short port, std::string_view interval) {
  return "  " + std::string(name) + ": {address: 127.0.0.1, port: " + std::to_string(port) +
         ", password_env: " + std::string(kPasswordVariable) +
         ", interval: " + std::string(interval) + "}\n";
}

// logFile_ is declared before child_ and so is set when the child is given it.
BridgeProcess::BridgeProcess(const testsupport::ScratchDir &dir,
                             const std::filesystem::path &config,
                             std::vector<std::string> environment)
    : logFile_(newLogFile(dir)),
      child_(QX40_MQTT_PATH, {"--config.file=" + config.string()}, dir.path() / "bridge.out",
             logFile_, {}, withModulePassword(std::move(environment))) {}

void BridgeProcess::signal(int number) {
  ::kill(child_.pid(), number);
}

// Returns after waiting for the child to end.
void BridgeProcess::kill() {
  signal(SIGKILL);
  child_.waitForExit(testsupport::kProcessWait);
}

std::string BridgeProcess::log() const {
  return testsupport::fileBytes(logFile_);
}

bool BridgeProcess::waitForLog(std::string_view text, int times,
                               std::chrono::milliseconds wait) const {
  return testsupport::eventually([&] { return testsupport::occurrences(log(), text) >= times; },
                                 wait);
}

} // namespace mqtt_test
