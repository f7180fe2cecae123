#include "server_process.h"

#include "program_lookup.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace interop {
namespace {

constexpr auto kStopWait = std::chrono::seconds(5);
constexpr int kHandedSocket = 3;

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup &) = delete;
  SpawnSetup &operator=(const SpawnSetup &) = delete;

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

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

// The test's environment with `extra` added in front, as posix_spawn takes it.
std::vector<char *> environmentWith(std::vector<std::string> &extra) {
  std::vector<char *> entries;
  for (auto &entry : extra) {
    entries.push_back(entry.data());
  }
  for (char **entry = environ; *entry != nullptr; ++entry) {
    entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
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
  std::vector<char *> argv;
  for (auto &argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  SpawnSetup setup;
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, logFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  // dup2 clears close-on-exec on the copy, even when the socket already is descriptor 3.
  posix_spawn_file_actions_adddup2(&setup.actions, listener, kHandedSocket);
  std::vector<std::string> extra = environment;
  const auto envp = environmentWith(extra);
  const int error =
      posix_spawn(&pid_, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + command.front() + ": errno " +
                             std::to_string(error));
  }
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
