#include "run_to_end.h"

#include "child_output.h"
#include "child_process.h"
#include "waits.h"

#include <fstream>

namespace testsupport {

FinishedRun runToEnd(const std::string &program, const std::vector<std::string> &arguments,
                     std::vector<std::string> environment, const std::string &input,
                     const std::filesystem::path &scratchDir) {
  const auto inPath = scratchDir / "stdin.txt";
  const auto outPath = scratchDir / "stdout.txt";
  const auto errPath = scratchDir / "stderr.txt";
  std::ofstream(inPath, std::ios::binary) << input;
  // One that does not end by itself is stopped and counts as not having exited normally.
  const int status = ChildProcess(program, arguments, outPath, errPath, inPath, environment)
                         .waitForExit(kProcessWait)
                         .value_or(-1);
  return {status, fileBytes(outPath), fileBytes(errPath)};
}

} // namespace testsupport
