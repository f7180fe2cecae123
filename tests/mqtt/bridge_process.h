#pragma once

#include "scratch_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mqtt_test {

// The environment variable that the test configurations take module passwords from.
inline constexpr std::string_view kPasswordVariable = "QX40_TEST_PASSWORD";

// One module entry on 127.0.0.1:port, in flow style, polled at `interval`.
std::string moduleEntry(std::string_view name, unsigned short port, std::string_view interval = "1s",
                        std::string_view extra = "");

// qx40-mqtt as a child process with the configuration file `config` (in `dir`), its standard
// error in a file there; killed by its process id when the object goes.
class BridgeProcess {
public:
  BridgeProcess(const testsupport::ScratchDir &dir, const std::filesystem::path &config,
                std::vector<std::string> environment = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess &) = delete;
  BridgeProcess &operator=(const BridgeProcess &) = delete;

  void signal(int number) const;
  // SIGTERM, then its exit status once it ended within `wait` (-1 when it was killed).
  int stop(std::chrono::milliseconds wait = std::chrono::seconds(10));
  void kill(); // SIGKILL, as a crash ends it
  std::string log() const;
  bool waitForLog(std::string_view text, int times, std::chrono::milliseconds wait) const;

private:
  std::filesystem::path logFile_;
  pid_t pid_ = -1;
};

} // namespace mqtt_test
