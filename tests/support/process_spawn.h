#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// How a test starts a child process on Linux. The child gets the standard three descriptors and
// `handedSocket`, nothing else: Asio's sockets are not closed on exec, and a test's socket kept
// open in the child would keep its connection open too.
struct SpawnPlan {
  std::vector<std::string> command{};     // the program's path, then its arguments
  std::filesystem::path input{};          // standard input; empty: /dev/null
  std::filesystem::path output{};         // standard output
  bool appendOutput = false;              // add to `output` instead of replacing it
  std::filesystem::path error{};          // standard error; empty: into `output` too
  std::vector<std::string> environment{}; // "NAME=value" entries
  bool keepOwnEnvironment = true;         // this process's environment after `environment`
  int handedSocket = -1;                  // when set, the child's descriptor 3
  bool ownProcessGroup = false;           // the child leads a new group, reaching what it forks
};

// The child's id; throws std::runtime_error naming the program when it cannot be started.
pid_t spawnProcess(const SpawnPlan &plan);

} // namespace testsupport
