/*
 * Runs the simulator as a child process, either left serving while a test talks to it or run to
 * its end. A serving child writes its standard output to a scratch file, where the constructor
 * waits for the ready lines and takes the ports from them.
 */
#include "sim_process.h"

#include "child_output.h"
#include "current_environment.h"
#include "under_wine.h"
#include "waits.h"

namespace testsupport {
namespace {

const char *const kOutputName = "stdout.txt";
const char *const kErrorName = "stderr.txt";
const char *const kReadyPrefix = "qx40-sim listening on ";

// The ready lines are the first lines, one a module, each checked once they are all there.
bool anyLine(std::string_view) {
  return true;
}

} // namespace

// `modules` must be at least 1: the subtraction is unsigned and wraps at 0.
SimProcess::SimProcess(const std::vector<std::string> &arguments, unsigned modules)
    : child_(QX40_SIM_PATH, arguments, output_.path() / kOutputName, output_.path() / kErrorName),
      readyLines_(
          waitForLine(child_, output_.path() / kOutputName, "qx40-sim", anyLine, modules - 1)) {
  for (const auto &line : readyLines_) {
    ports_.push_back(portOfReadyLine(line, kReadyPrefix));
  }
}

int SimProcess::stop() {
  return child_.stop(kProcessWait);
}

bool stoppedCleanly(SimProcess &sim) {
  // Comes before the Wine check, so that the child is stopped in either case.
  const int status = sim.stop();
  return status == 0 || runningUnderWine();
}

FinishedRun runSimToEnd(const std::vector<std::string> &arguments,
                        const std::filesystem::path &scratchDir) {
  auto run = runToEnd(QX40_SIM_PATH, arguments, currentEnvironment(), "", scratchDir);
  return {run.exitStatus, consoleText(std::move(run.standardOutput)),
          consoleText(std::move(run.standardError))};
}

} // namespace testsupport
