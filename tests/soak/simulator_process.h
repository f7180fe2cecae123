#pragma once

#include "scratch_dir.h"
#include "server_process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// The module simulator as a child process on a port of its own choosing: the constructor
// returns once it has said where it listens, and throws std::runtime_error when it does not.
class SimulatorProcess {
public:
  explicit SimulatorProcess(const std::vector<std::string> &options);

  std::uint16_t port() const { return port_; }

private:
  interop::ScratchDir scratch_;
  interop::ServerProcess process_;
  std::uint16_t port_ = 0;
};

} // namespace soak
