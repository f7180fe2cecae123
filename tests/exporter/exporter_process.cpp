#include "exporter_process.h"

#include "child_output.h"

#include <signal.h>

namespace exporter_test {
namespace {

std::vector<std::string> argumentsFor(const std::filesystem::path &config,
                                      const std::vector<std::string> &more) {
  std::vector<std::string> arguments{"--config.file=" + config.string(),
                                     "--web.listen-address=127.0.0.1:0"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

} // namespace

ExporterProcess::ExporterProcess(const testsupport::ScratchDir &dir,
                                 const std::filesystem::path &config,
                                 const std::vector<std::string> &environment,
                                 const std::vector<std::string> &moreArguments)
    : dir_(dir), child_(QX40_EXPORTER_PATH, argumentsFor(config, moreArguments),
                        dir.path() / "out.txt", dir.path() / "err.txt", {}, environment) {
  constexpr std::string_view kReady = "qx40-exporter: listening on ";
  port_ = testsupport::portOfReadyLine(
      awaitLine([kReady](std::string_view line) { return line.starts_with(kReady); }), kReady);
}

void ExporterProcess::reloadBySignal(std::string_view expectedLine) {
  const std::size_t before = testsupport::completeLines(errorFile()).size();
  ::kill(child_.pid(), SIGHUP);
  awaitLine(
      [expectedLine](std::string_view line) {
        return line.find(expectedLine) != std::string_view::npos;
      },
      before);
}

std::string ExporterProcess::awaitLine(const std::function<bool(std::string_view)> &wanted,
                                       std::size_t from) {
  return testsupport::waitForLine(child_, errorFile(), "qx40-exporter", wanted, from).back();
}

} // namespace exporter_test
