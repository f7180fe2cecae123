// Start-up to the window shown, the Windows monitor against a plain dialog with the same
// controls: each program started in turn, round after round, and timed from CreateProcess to
// its window visible with its first messages handled (WaitForInputIdle). Prints each round and
// the medians. Google Benchmark has no MinGW build in Debian, hence a program of its own.
// Usage: qx40_bench_win32_startup [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Search {
  DWORD process;
  bool shown = false;
};

BOOL CALLBACK findShown(HWND window, LPARAM parameter) {
  auto &search = *reinterpret_cast<Search *>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search.process && IsWindowVisible(window) && GetWindowTextLengthW(window) > 0) {
    search.shown = true;
    return FALSE;
  }
  return TRUE;
}

// Milliseconds from the start of `program` to its window shown; the program is then ended.
double startOnce(const char *program) {
  std::string commandLine = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const auto begin = std::chrono::steady_clock::now();
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %s\n", program);
    std::exit(1);
  }
  WaitForInputIdle(process.hProcess, 20000);
  Search search{process.dwProcessId};
  const auto until = begin + std::chrono::seconds(20);
  while (EnumWindows(&findShown, reinterpret_cast<LPARAM>(&search)), !search.shown) {
    if (std::chrono::steady_clock::now() > until) {
      std::fprintf(stderr, "%s showed no window\n", program);
      std::exit(1);
    }
    Sleep(0);
  }
  const auto shown = std::chrono::steady_clock::now();
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return std::chrono::duration<double, std::milli>(shown - begin).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  // One start of each first, unmeasured: Wine's first process start loads its libraries.
  startOnce(QX40_MONITOR_PATH);
  startOnce(QX40_PLAIN_DIALOG_PATH);
  std::vector<double> monitor, plain;
  for (int round = 1; round <= rounds; ++round) {
    // Alternating which goes first, so neither always follows the other.
    const bool monitorFirst = round % 2 == 1;
    const double first = startOnce(monitorFirst ? QX40_MONITOR_PATH : QX40_PLAIN_DIALOG_PATH);
    const double second = startOnce(monitorFirst ? QX40_PLAIN_DIALOG_PATH : QX40_MONITOR_PATH);
    monitor.push_back(monitorFirst ? first : second);
    plain.push_back(monitorFirst ? second : first);
    std::printf("round %2d: monitor %.1f ms, plain dialog %.1f ms\n", round, monitor.back(),
                plain.back());
  }
  const double monitorMedian = median(monitor);
  const double plainMedian = median(plain);
  std::printf("median of %d rounds: monitor %.1f ms, plain dialog %.1f ms, ratio %.3f\n", rounds,
              monitorMedian, plainMedian, monitorMedian / plainMedian);
  return 0;
}
