/*
 * Launches the simulator as a child process and holds the caller until every module has announced
 * its port. The child's output goes to files in a scratch directory; the constructor polls the
 * stdout file, keeps its complete lines and, once there are enough, takes one port from each. The
 * ports therefore stand in the order of the ready lines.
 */
#include "sim_site.h"

#include <charconv>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sim_test {
namespace {

using namespace std::chrono_literals;

constexpr auto kReadyWait = 10s;

std::vector<std::string> withSite(unsigned modules, std::vector<std::string> options) {
  options.insert(options.begin(),
                 {"--modules", std::to_string(modules), "--port", "0", "--exit-after", "60"});
  return options;
}

// The complete lines written so far, without their line ends (CR LF from a Windows console).
std::vector<std::string> completeLines(const std::string &text) {
  // Text after the last line feed is left out, so a ready line that is only half written is
  // neither counted nor parsed: "a\nb" gives just "a".
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto lf = text.find('\n', start); lf != std::string::npos; lf = text.find('\n', start)) {
    auto line = text.substr(start, lf - start);
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

unsigned short portOf(const std::string &readyLine) {
  const auto colon = readyLine.rfind(':');
  unsigned short port = 0;
  const char *end = readyLine.data() + readyLine.size();
  // The number must reach to the end of the line, so "8080x" after the last colon throws.
  if (!readyLine.starts_with("qx40-sim listening on ") || colon == std::string::npos ||
      std::from_chars(readyLine.data() + colon + 1, end, port).ptr != end) {
    throw std::runtime_error("unexpected ready line '" + readyLine + "'");
  }
  return port;
}

} // namespace

SimSite::SimSite(unsigned modules, const std::vector<std::string> &options)
    : child_(QX40_SIM_PATH, withSite(modules, options), output_.path() / "stdout.txt",
             output_.path() / "stderr.txt") {
  const auto giveUp = std::chrono::steady_clock::now() + kReadyWait;
  for (;;) {
    // Asked before the file is read: a child that ends in between still has its last lines counted
    // in this pass.
    const bool ended = !child_.running();
    readyLines_ = completeLines(output_.read("stdout.txt"));
    if (readyLines_.size() >= modules) {
      break;
    }
    if (ended || std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error("qx40-sim printed " + std::to_string(readyLines_.size()) + " of " +
                               std::to_string(modules) + " ready lines; its errors: '" +
                               output_.read("stderr.txt") + "'");
    }
    std::this_thread::sleep_for(10ms);
  }
  for (const auto &line : readyLines_) {
    ports_.push_back(portOf(line));
  }
}

int SimSite::stop() {
  return child_.stop(10s);
}

} // namespace sim_test
