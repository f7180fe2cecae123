#include "bridge_process.h"

#include "broker_process.h"
#include "process_spawn.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace mqtt_test {

std::string moduleEntry(std::string_view name, unsigned short port, std::string_view interval,
                        std::string_view extra) {
  std::string entry = "  " + std::string(name) + ": {address: 127.0.0.1, port: " +
                      std::to_string(port) + ", password_env: " + std::string(kPasswordVariable) +
                      ", interval: " + std::string(interval);
  if (!extra.empty()) {
    entry += ", " + std::string(extra);
  }
  return entry + "}\n";
}

BridgeProcess::BridgeProcess(const testsupport::ScratchDir &dir,
                             const std::filesystem::path &config,
                             std::vector<std::string> environment)
    : logFile_(dir.path() / ("bridge-" + config.stem().string() + ".log")) {
  testsupport::SpawnPlan plan;
  plan.command = {QX40_MQTT_PATH, "--config.file=" + config.string()};
  plan.output = logFile_;
  plan.appendOutput = true; // a restart adds to the same log
  environment.push_back(std::string(kPasswordVariable) + "=pelto");
  plan.environment = std::move(environment);
  pid_ = testsupport::spawnProcess(plan);
}

BridgeProcess::~BridgeProcess() {
  kill();
}

void BridgeProcess::signal(int number) const {
  if (pid_ > 0) {
    ::kill(pid_, number);
  }
}

int BridgeProcess::stop(std::chrono::milliseconds wait) {
  if (pid_ <= 0) {
    return -1;
  }
  signal(SIGTERM);
  int status = 0;
  const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, wait);
  if (!ended) {
    kill();
    return -1;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BridgeProcess::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

std::string BridgeProcess::log() const {
  std::ifstream in(logFile_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool BridgeProcess::waitForLog(std::string_view text, int times,
                               std::chrono::milliseconds wait) const {
  return eventually([&] { return occurrences(log(), text) >= times; }, wait);
}

} // namespace mqtt_test
