/*
 * Runs a child through spawnProcess and keeps its process id and, once known, its exit status.
 * Both waitForExit and stop reap the child and store that status in exitStatus_, which then keeps
 * every later call from signalling or waiting on an id the system may have given to another
 * process.
 */
#include "child_process.h"
#include "process_spawn.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace testsupport {

struct ChildProcess::Handle {
  pid_t pid = -1;
};

namespace {

int exitStatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path &program,
                           const std::vector<std::string> &arguments,
                           const std::filesystem::path &outputFile,
                           const std::filesystem::path &errorFile,
                           const std::filesystem::path &inputFile,
                           const std::optional<std::vector<std::string>> &environment)
    : handle_(std::make_unique<Handle>()) {
  // An absent environment and an empty one both become an empty list here; keepOwnEnvironment
  // tells them apart.
  SpawnPlan plan{.command = {program.string()},
                 .input = inputFile,
                 .output = outputFile,
                 .error = errorFile,
                 .environment = environment.value_or(std::vector<std::string>{}),
                 .keepOwnEnvironment = !environment};
  plan.command.insert(plan.command.end(), arguments.begin(), arguments.end());
  handle_->pid = spawnProcess(plan);
}

ChildProcess::~ChildProcess() {
  stop(std::chrono::seconds(5));
}

int ChildProcess::pid() const {
  return handle_->pid;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds wait) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  while (!exitStatus_) {
    int status = 0;
    // WNOHANG answers 0 while the child runs. Asking before looking at the clock means a wait of
    // zero still checks once.
    if (::waitpid(handle_->pid, &status, WNOHANG) == handle_->pid) {
      exitStatus_ = exitStatusOf(status);
    } else if (std::chrono::steady_clock::now() >= giveUp) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return exitStatus_;
}

int ChildProcess::stop(std::chrono::milliseconds wait) {
  if (!exitStatus_) {
    ::kill(handle_->pid, SIGTERM);
    // SIGKILL cannot be caught, so the blocking waitpid after it reaps the child and leaves no
    // zombie.
    if (!waitForExit(wait)) {
      ::kill(handle_->pid, SIGKILL);
      ::waitpid(handle_->pid, nullptr, 0);
      exitStatus_ = -1;
    }
  }
  return *exitStatus_;
}

} // namespace testsupport
