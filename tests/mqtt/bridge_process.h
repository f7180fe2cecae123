#pragma once

#include "child_process.h"
#include "scratch_dir.h"
#include "waits.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace mqtt_test {

// The environment variable that the test configurations take module passwords from.
inline constexpr std::string_view kPasswordVariable = "QX40_TEST_PASSWORD";

// One module entry on 127.0.0.1:port, in flow style, polled at `interval`.
std::string moduleEntry(std::string_view name, unsigned short port,
                        std::string_view interval = "1s");

// qx40-mqtt as a child process with the configuration file `config`, its standard error in a
// file of `dir` of its own; stopped by its process id when the object goes.
class BridgeProcess {
public:
  BridgeProcess(const testsupport::ScratchDir &dir, const std::filesystem::path &config,
                std::vector<std::string> environment = {});

  void signal(int number);
  int pid() const { return child_.pid(); }
  // SIGTERM, then its exit status (-1 when it had to be killed).
  int stop() { return child_.stop(testsupport::kProcessWait); }
  void kill(); // SIGKILL, as a crash ends it
  std::string log() const;
  bool waitForLog(std::string_view text, int times, std::chrono::milliseconds wait) const;

private:
  std::filesystem::path logFile_;
  testsupport::ChildProcess child_;
};

} // namespace mqtt_test
