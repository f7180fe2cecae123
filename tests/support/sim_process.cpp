#include "sim_process.h"

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace testsupport {
namespace {

constexpr int kReadyWaitMs = 10000;
constexpr auto kEndWait = std::chrono::seconds(10);

std::vector<char *> argumentVector(std::vector<std::string> &arguments) {
  std::vector<char *> vector;
  for (auto &argument : arguments) {
    vector.push_back(argument.data());
  }
  vector.push_back(nullptr);
  return vector;
}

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

pid_t spawnProgram(const std::string &program, std::vector<std::string> arguments,
                   FileActions &actions, char *const *environment) {
  arguments.insert(arguments.begin(), program);
  auto argv = argumentVector(arguments);
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environment);
  if (error != 0) {
    throw std::runtime_error("cannot start " + program + ": errno " + std::to_string(error));
  }
  return pid;
}

pid_t spawnSim(std::vector<std::string> arguments, FileActions &actions) {
  return spawnProgram(QX40_SIM_PATH, std::move(arguments), actions, environ);
}

int exitStatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// Waits for the child within kEndWait, then kills it so that no test can hang on it.
int reap(pid_t pid) {
  const auto giveUp = std::chrono::steady_clock::now() + kEndWait;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exitStatusOf(status);
}

std::string readLine(int fd) {
  std::string line;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("qx40-sim printed no ready line in time; got '" + line + "'");
    }
    char byte = 0;
    const auto received = read(fd, &byte, 1);
    if (received <= 0) {
      throw std::runtime_error("qx40-sim ended before its ready line; got '" + line + "'");
    }
    if (byte == '\n') {
      return line;
    }
    line += byte;
  }
}

unsigned short portOf(const std::string &readyLine) {
  const std::string prefix = "qx40-sim listening on ";
  const auto colon = readyLine.rfind(':');
  if (readyLine.rfind(prefix, 0) != 0 || colon == std::string::npos) {
    throw std::runtime_error("unexpected ready line '" + readyLine + "'");
  }
  const std::string_view digits = std::string_view(readyLine).substr(colon + 1);
  unsigned short port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw std::runtime_error("unexpected ready line '" + readyLine + "'");
  }
  return port;
}

std::string fileText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string> &arguments) {
  std::array<int, 2> pipeEnds{};
  if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe for qx40-sim");
  }
  output_.reset(pipeEnds[0]);
  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
  try {
    pid_ = spawnSim(arguments, actions);
  } catch (...) {
    close(pipeEnds[1]);
    stop();
    throw;
  }
  close(pipeEnds[1]);
  try {
    readyLine_ = readLine(output_.get());
    port_ = portOf(readyLine_);
  } catch (...) {
    stop();
    throw;
  }
}

SimProcess::~SimProcess() {
  stop();
}

int SimProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    exitStatus_ = reap(pid_);
    pid_ = -1;
  }
  output_.reset();
  return exitStatus_;
}

FinishedRun runToEnd(const std::string &program, const std::vector<std::string> &arguments,
                     std::vector<std::string> environment, const std::string &input,
                     const std::filesystem::path &scratchDir) {
  const auto inPath = scratchDir / "stdin.txt";
  const auto outPath = scratchDir / "stdout.txt";
  const auto errPath = scratchDir / "stderr.txt";
  std::ofstream(inPath, std::ios::binary) << input;
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto envp = argumentVector(environment);
  const int status = reap(spawnProgram(program, arguments, actions, envp.data()));
  return {status, fileText(outPath), fileText(errPath)};
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

FinishedRun runSimToEnd(const std::vector<std::string> &arguments,
                        const std::filesystem::path &scratchDir) {
  return runToEnd(QX40_SIM_PATH, arguments, currentEnvironment(), "", scratchDir);
}

} // namespace testsupport
