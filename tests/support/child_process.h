#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A program started as a child process with its standard output and error written to files.
// It is stopped and reaped by its own id when the object goes, so no test leaves it behind.
class ChildProcess {
public:
  // Throws std::runtime_error when the program cannot be started. Its standard input is
  // `inputFile`, or nothing when that is empty; its environment is `environment` ("NAME=value"
  // entries), or this process's when there is none.
  ChildProcess(const std::filesystem::path &program, const std::vector<std::string> &arguments,
               const std::filesystem::path &outputFile, const std::filesystem::path &errorFile,
               const std::filesystem::path &inputFile = {},
               const std::optional<std::vector<std::string>> &environment = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // The child's process id, for signalling it.
  int pid() const;
  bool running() { return !waitForExit(std::chrono::milliseconds(0)); }
  // The exit status once the child has ended by itself within `wait`; nothing otherwise.
  std::optional<int> waitForExit(std::chrono::milliseconds wait);
  // Asks the child to stop (SIGTERM; Ctrl+Break on Windows), kills it when it has not ended
  // within `wait`, and returns its exit status: -1 when it was killed or did not exit normally.
  // Later calls return the same.
  int stop(std::chrono::milliseconds wait);

private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::optional<int> exitStatus_;
};

} // namespace testsupport
