#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace interop {

// A server run as a child process under `timeout`, so that it ends by itself after `lifetime`
// even when the test is killed. It runs in a process group of its own, led by the child, so
// that stopping it by that id reaches the server and whatever the server forked. Its standard
// output and error go to `logFile`. It gets the listening socket `listener` as descriptor 3 and
// `environment` ("NAME=value" entries) on top of the test's own.
class ServerProcess {
public:
  ServerProcess(const std::vector<std::string> &command, const std::filesystem::path &logFile,
                int listener, const std::vector<std::string> &environment,
                std::chrono::seconds lifetime = std::chrono::seconds(120));
  ~ServerProcess();
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  // False once the child has ended (it is then reaped).
  bool running();
  // Sends SIGTERM to the group, waits a little, then SIGKILL. Later calls do nothing.
  void stop();

private:
  pid_t pid_ = -1;
};

} // namespace interop
