/*
 * Turns a plan into one posix_spawn call: it builds the argument and environment vectors, queues
 * the child's descriptor changes and starts the program. The file actions run in the child in the
 * order they are added here, so standard output must be opened before standard error can copy it,
 * and the closing of everything else comes last.
 */
#include "process_spawn.h"

#include "current_environment.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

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

// The null-terminated vector of C strings that exec takes, pointing into `words`.
std::vector<char *> pointersTo(std::vector<std::string> &words) {
  // The pointers hold only while `words` and its strings stay unchanged, so they are taken once
  // the vector is final.
  std::vector<char *> pointers;
  for (auto &word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

} // namespace

pid_t spawnProcess(const SpawnPlan &plan) {
  // posix_spawn takes pointers to non-const characters, so it gets copies and the plan stays
  // untouched.
  std::vector<std::string> command = plan.command;
  std::vector<std::string> environment = plan.environment;
  if (plan.keepOwnEnvironment) {
    const auto own = currentEnvironment();
    // Own entries go behind the plan's, so a lookup that stops at the first match finds the plan's
    // value for a name in both.
    environment.insert(environment.end(), own.begin(), own.end());
  }
  const auto argv = pointersTo(command);
  const auto envp = pointersTo(environment);

  SpawnSetup setup;
  if (plan.ownProcessGroup) {
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own process id.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  const std::string input = plan.input.empty() ? "/dev/null" : plan.input.string();
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, plan.output.c_str(),
                                   O_WRONLY | O_CREAT | (plan.appendOutput ? O_APPEND : O_TRUNC),
                                   0600);
  if (plan.error.empty()) {
    // Sharing one open file gives both streams one offset, so they follow each other in the file
    // instead of overwriting.
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, plan.error.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  int firstClosed = STDERR_FILENO + 1;
  if (plan.handedSocket >= 0) {
    // dup2 clears close-on-exec on the copy, even when the socket already is descriptor 3.
    posix_spawn_file_actions_adddup2(&setup.actions, plan.handedSocket, kHandedSocket);
    firstClosed = kHandedSocket + 1;
  }
  // Closing any earlier would take away the socket that dup2 still has to copy. It starts at 3, or
  // at 4 when descriptor 3 holds the handed socket.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstClosed);

  pid_t pid = -1;
  // The program is started by its path, with no search through PATH. The error number is the
  // return value, not errno.
  const int error =
      posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (error != 0) {
    throw std::runtime_error("cannot start " + plan.command.front() + ": errno " +
                             std::to_string(error));
  }
  return pid;
}

} // namespace testsupport
