#include "exporter_process.h"

#include <charconv>
#include <fstream>
#include <signal.h>
#include <stdexcept>
#include <thread>

namespace exporter_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> argumentsFor(const fs::path &config, const std::vector<std::string> &more) {
  std::vector<std::string> arguments{"--config.file=" + config.string(),
                                     "--web.listen-address=127.0.0.1:0"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

} // namespace

ExporterProcess::ExporterProcess(const testsupport::ScratchDir &dir, const fs::path &config,
                                 const std::vector<std::string> &environment,
                                 const std::vector<std::string> &moreArguments)
    : dir_(dir), config_(config),
      child_(QX40_EXPORTER_PATH, argumentsFor(config, moreArguments), dir.path() / "out.txt",
             dir.path() / "err.txt", {}, environment) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  constexpr std::string_view kReady = "qx40-exporter: listening on 127.0.0.1:";
  while (port_ == 0 && std::chrono::steady_clock::now() < until && child_.running()) {
    const std::string err = standardError();
    if (const auto at = err.find(kReady); at != std::string::npos) {
      const char *digits = err.data() + at + kReady.size();
      std::from_chars(digits, err.data() + err.size(), port_);
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  if (port_ == 0) {
    throw std::runtime_error("the exporter did not start: " + standardError());
  }
}

void ExporterProcess::reloadBySignal(std::string_view expectedLine) {
  const std::size_t before = standardError().size();
  ::kill(pid(), SIGHUP);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (standardError().find(expectedLine, before) == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
}

// The child's id, found by its command line, which names our own scratch configuration.
int ExporterProcess::pid() const {
  const std::string wanted = "--config.file=" + config_.string();
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    int id = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), id).ec != std::errc{}) {
      continue;
    }
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string commandLine{std::istreambuf_iterator<char>(in), {}};
    if (commandLine.find(wanted + '\0') != std::string::npos) {
      return id;
    }
  }
  throw std::runtime_error("the exporter's process is not to be found");
}

} // namespace exporter_test
