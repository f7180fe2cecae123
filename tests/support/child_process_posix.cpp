#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace testsupport {

struct ChildProcess::Handle {
  pid_t pid = -1;
};

namespace {

class FileActions {
public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions &) = delete;
  FileActions &operator=(const FileActions &) = delete;
  posix_spawn_file_actions_t *get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

// The null-terminated vector of C strings that exec takes, pointing into `words`.
std::vector<char *> pointersTo(std::vector<std::string> &words) {
  std::vector<char *> pointers;
  for (auto &word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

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
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  auto argv = pointersTo(words);
  std::vector<std::string> entries = environment.value_or(std::vector<std::string>{});
  auto envp = pointersTo(entries);
  FileActions actions;
  const std::string input = inputFile.empty() ? "/dev/null" : inputFile.string();
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Nothing else is handed down: Asio's sockets are not closed on exec, and a test's socket kept
  // open in the child would keep its connection open too.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  const int error =
      posix_spawn(&handle_->pid, program.c_str(), actions.get(), nullptr, argv.data(),
                  environment ? envp.data() : environ);
  if (error != 0) {
    throw std::runtime_error("cannot start " + program.string() + ": errno " +
                             std::to_string(error));
  }
}

ChildProcess::~ChildProcess() {
  stop(std::chrono::seconds(5));
}

bool ChildProcess::running() {
  return !waitForExit(std::chrono::milliseconds(0));
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds wait) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  while (!exitStatus_) {
    int status = 0;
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
    if (!waitForExit(wait)) {
      ::kill(handle_->pid, SIGKILL);
      ::waitpid(handle_->pid, nullptr, 0);
      exitStatus_ = -1;
    }
  }
  return *exitStatus_;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

} // namespace testsupport
