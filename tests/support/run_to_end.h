#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct FinishedRun {
  int exitStatus; // -1 when the process did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs `program` to its end with `environment` ("NAME=value" entries), `input` on its standard
// input and its output captured in files under scratchDir; killed when it outlives the wait.
FinishedRun runToEnd(const std::string &program, const std::vector<std::string> &arguments,
                     std::vector<std::string> environment, const std::string &input,
                     const std::filesystem::path &scratchDir);

} // namespace testsupport
