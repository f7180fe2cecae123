#pragma once

#include "child_process.h"
#include "run_to_end.h"
#include "scratch_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// One qx40-sim child process, started with the given arguments and ready to serve: the
// constructor returns once the simulator has printed the line saying where it listens, one for
// each of the `modules` its arguments ask for, and throws std::runtime_error when it does not.
// Give it --exit-after, so that it also ends by itself should the test never stop it.
class SimProcess {
public:
  explicit SimProcess(const std::vector<std::string> &arguments, unsigned modules = 1);

  const std::string &readyLine() const { return readyLines_.front(); }
  const std::vector<std::string> &readyLines() const { return readyLines_; }
  unsigned short port() const { return ports_.front(); }
  // Module `module`'s port, from 1.
  unsigned short port(unsigned module) const { return ports_.at(module - 1); }

  // Asks the child to stop (SIGTERM; Ctrl+Break on Windows) and reaps it; returns its exit
  // status, or -1 when it did not exit normally. Later calls return the same.
  int stop();

private:
  ScratchDir output_; // before the child, so that it outlives it
  ChildProcess child_;
  std::vector<std::string> readyLines_;
  std::vector<unsigned short> ports_;
};

// Stops the simulator; true when it ended cleanly, or when nothing can tell: under Wine without a
// terminal no console carries Ctrl+Break, and the child is ended by force.
bool stoppedCleanly(SimProcess &sim);

// Runs qx40-sim to its end with its output captured in files under scratchDir.
FinishedRun runSimToEnd(const std::vector<std::string> &arguments,
                        const std::filesystem::path &scratchDir);

} // namespace testsupport
