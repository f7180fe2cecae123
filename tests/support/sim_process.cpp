#include "sim_process.h"

#include "current_environment.h"
#include "under_wine.h"
#include "waits.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testsupport {
namespace {

const char *const kOutputName = "stdout.txt";
const char *const kErrorName = "stderr.txt";

std::string fileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the simulator wrote as text, with its lines ending in LF: a Windows console program
// ends them with CR LF.
std::string consoleText(std::string text) {
  for (auto crlf = text.find("\r\n"); crlf != std::string::npos; crlf = text.find("\r\n", crlf)) {
    text.erase(crlf, 1);
  }
  return text;
}

std::string outputText(const std::filesystem::path &path) {
  return consoleText(fileBytes(path));
}

// The complete lines of the output so far, without their line ends.
std::vector<std::string> completeLines(const std::filesystem::path &path) {
  const std::string text = outputText(path);
  std::vector<std::string> lines;
  for (auto start = std::size_t{0}, end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> waitForReadyLines(ChildProcess &child, const std::filesystem::path &output,
                                           unsigned modules) {
  const auto giveUp = std::chrono::steady_clock::now() + kProcessWait;
  for (;;) {
    // Whether it ended is asked first, so that a line written just before the end is read.
    const bool ended = !child.running();
    auto lines = completeLines(output);
    if (lines.size() >= modules) {
      lines.resize(modules);
      return lines;
    }
    if (ended) {
      throw std::runtime_error("qx40-sim ended before its ready lines; got '" + outputText(output) +
                               "'");
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error("qx40-sim printed " + std::to_string(lines.size()) + " of " +
                               std::to_string(modules) + " ready lines in time; got '" +
                               outputText(output) + "'");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

} // namespace

SimProcess::SimProcess(const std::vector<std::string> &arguments, unsigned modules)
    : child_(QX40_SIM_PATH, arguments, output_.path() / kOutputName, output_.path() / kErrorName),
      readyLines_(waitForReadyLines(child_, output_.path() / kOutputName, modules)) {
  for (const auto &line : readyLines_) {
    ports_.push_back(portOf(line));
  }
}

int SimProcess::stop() {
  return child_.stop(kProcessWait);
}

bool stoppedCleanly(SimProcess &sim) {
  const int status = sim.stop();
  return status == 0 || runningUnderWine();
}

FinishedRun runToEnd(const std::string &program, const std::vector<std::string> &arguments,
                     std::vector<std::string> environment, const std::string &input,
                     const std::filesystem::path &scratchDir) {
  const auto inPath = scratchDir / "stdin.txt";
  const auto outPath = scratchDir / kOutputName;
  const auto errPath = scratchDir / kErrorName;
  std::ofstream(inPath, std::ios::binary) << input;
  // One that does not end by itself is stopped and counts as not having exited normally.
  const int status = ChildProcess(program, arguments, outPath, errPath, inPath, environment)
                         .waitForExit(kProcessWait)
                         .value_or(-1);
  return {status, fileBytes(outPath), fileBytes(errPath)};
}

FinishedRun runSimToEnd(const std::vector<std::string> &arguments,
                        const std::filesystem::path &scratchDir) {
  auto run = runToEnd(QX40_SIM_PATH, arguments, currentEnvironment(), "", scratchDir);
  return {run.exitStatus, consoleText(std::move(run.standardOutput)),
          consoleText(std::move(run.standardError))};
}

} // namespace testsupport
