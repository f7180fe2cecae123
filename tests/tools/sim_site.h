#pragma once

#include "child_process.h"
#include "scratch_dir.h"

#include <string>
#include <vector>

namespace sim_test {

// One qx40-sim serving --modules N on free ports: the constructor returns once all N ready
// lines are out, and throws std::runtime_error when they do not come. The process also ends by
// itself after a minute, should the test never stop it.
class SimSite {
public:
  SimSite(unsigned modules, const std::vector<std::string> &options);

  const std::vector<std::string> &readyLines() const { return readyLines_; }
  // Module `module`'s port, from 1.
  unsigned short port(unsigned module) const { return ports_.at(module - 1); }

  // Stops it as a test does; its exit status, or -1.
  int stop();

private:
  testsupport::ScratchDir output_; // before the child, so that it outlives it
  testsupport::ChildProcess child_;
  std::vector<std::string> readyLines_;
  std::vector<unsigned short> ports_;
};

} // namespace sim_test
