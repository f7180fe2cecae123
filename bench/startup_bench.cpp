// Start-up: process start to the window shown (offscreen), for the monitor, for a bare Qt
// program with an empty widget and for the same with one label. Each iteration spawns the program
// and times it up to the byte it writes once its window has been painted.

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kShownWaitMs = 20000;

// The environment of this process with the child's additions in front.
std::vector<char *> childEnvironment(std::vector<std::string> &storage) {
  std::vector<char *> pointers;
  for (std::string &entry : storage) {
    pointers.push_back(entry.data());
  }
  for (char **entry = environ; *entry != nullptr; ++entry) {
    pointers.push_back(*entry);
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Seconds from spawning `program` to its "shown" byte; negative when it did not come.
double timeToShown(const char *program) {
  int shown[2];
  if (::pipe2(shown, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps the writing end open across exec under a number of its own.
  constexpr int kChildFd = 3;
  posix_spawn_file_actions_adddup2(&actions, shown[1], kChildFd);
  std::vector<std::string> additions{"QT_QPA_PLATFORM=offscreen",
                                     "QX40_SHOWN_FD=" + std::to_string(kChildFd)};
  std::vector<char *> environment = childEnvironment(additions);
  char *arguments[] = {const_cast<char *>(program), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
  ::close(shown[1]);
  posix_spawn_file_actions_destroy(&actions);
  double seconds = -1;
  if (spawned == 0) {
    pollfd wanted{shown[0], POLLIN, 0};
    char byte = 0;
    if (::poll(&wanted, 1, kShownWaitMs) == 1 && ::read(shown[0], &byte, 1) == 1) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
      ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(shown[0]);
  return seconds;
}

void startUp(benchmark::State &state, const char *program) {
  for (auto _ : state) {
    const double seconds = timeToShown(program);
    if (seconds < 0) {
      state.SkipWithError("the window was not shown");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK_CAPTURE(startUp, Monitor, QX40_SHOWN_MONITOR)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startUp, BareWidget, QX40_SHOWN_BARE)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startUp, BareWidgetWithLabel, QX40_SHOWN_LABEL)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
