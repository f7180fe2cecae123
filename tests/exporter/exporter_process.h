#pragma once

#include "child_process.h"
#include "scratch_dir.h"
#include "waits.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace exporter_test {

// One qx40-exporter process on an ephemeral port of 127.0.0.1, ready once it says where it
// listens; its standard error goes to err.txt in `dir`, and `environment` is its environment.
class ExporterProcess {
public:
  ExporterProcess(const testsupport::ScratchDir &dir, const std::filesystem::path &config,
                  const std::vector<std::string> &environment,
                  const std::vector<std::string> &moreArguments = {});

  unsigned short port() const { return port_; }
  int pid() const { return child_.pid(); }
  std::string standardError() const { return dir_.read("err.txt"); }
  // SIGHUP, then a bounded wait for the line it leads to.
  void reloadBySignal(std::string_view expectedLine);
  int stop(std::chrono::milliseconds wait = testsupport::kProcessWait) { return child_.stop(wait); }

private:
  std::filesystem::path errorFile() const { return dir_.path() / "err.txt"; }
  // The first line of standard error from line `from` on that `wanted` accepts.
  std::string awaitLine(const std::function<bool(std::string_view)> &wanted, std::size_t from = 0);

  const testsupport::ScratchDir &dir_;
  testsupport::ChildProcess child_;
  unsigned short port_ = 0;
};

} // namespace exporter_test
