#include "server_process.h"

#include "process_spawn.h"
#include "program_lookup.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace interop {
namespace {

constexpr auto kStopWait = std::chrono::seconds(5);

// Waits for the child to end but leaves it unreaped: while it is a zombie its id cannot be
// reused, so the group can still be signalled safely.
void waitForEndWithin(pid_t pid, std::chrono::steady_clock::duration wait) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  siginfo_t info{};
  while (std::chrono::steady_clock::now() < giveUp) {
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string> &command,
                             const std::filesystem::path &logFile, int listener,
                             const std::vector<std::string> &environment,
                             std::chrono::seconds lifetime) {
  const auto timeout = findProgram("timeout");
  if (!timeout) {
    throw std::runtime_error("the timeout program is missing");
  }
  std::vector<std::string> arguments{timeout->string(), "--kill-after=5",
                                     std::to_string(lifetime.count())};
  arguments.insert(arguments.end(), command.begin(), command.end());
  pid_ = testsupport::spawnProcess({.command = arguments,
                                    .output = logFile,
                                    .appendOutput = true,
                                    .environment = environment,
                                    .handedSocket = listener,
                                    .ownProcessGroup = true});
}

ServerProcess::~ServerProcess() {
  stop();
}

bool ServerProcess::running() {
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = -1;
  }
  return pid_ > 0;
}

void ServerProcess::stop() {
  if (pid_ <= 0) {
    return;
  }
  ::kill(-pid_, SIGTERM);
  waitForEndWithin(pid_, kStopWait);
  // Whatever of the group is still there after the grace time, the leader included.
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

} // namespace interop
