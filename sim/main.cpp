// qx40-sim: a stand-in for QX-40 modules, for demos and tests without the hardware.
#include "process/descriptor_limit.h"
#include "sim/module_server.h"
#include "sim/reading_record.h"
#include "sim/sim_options.h"

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

void runSimulator(const sim::SimOptions &options) {
  // One thread serves every module.
  asio::io_context io(1);
  std::optional<sim::ReadingRecorder> recorder;
  if (options.recordFile) {
    recorder.emplace(*options.recordFile, options.moduleCount > 1);
  }
  const auto address = asio::ip::make_address(options.bindAddress);
  std::vector<std::unique_ptr<sim::ModuleServer>> modules;
  modules.reserve(options.moduleCount);
  for (unsigned module = 1; module <= options.moduleCount; ++module) {
    modules.push_back(std::make_unique<sim::ModuleServer>(
        io, asio::ip::tcp::endpoint(address, options.portOf(module)), module,
        options.behaviourOf(module), options.password, recorder ? &*recorder : nullptr));
  }

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
#if defined(SIGBREAK)
  // Ctrl+Break: what a Windows console, or a program that started this one, sends to stop it.
  stopSignals.add(SIGBREAK);
#endif
  stopSignals.async_wait([&io](std::error_code, int) { io.stop(); });
  asio::steady_timer deadline(io);
  if (options.exitAfter) {
    deadline.expires_after(*options.exitAfter);
    deadline.async_wait([&io](std::error_code error) {
      if (!error) {
        io.stop();
      }
    });
  }

  std::string readyLines;
  for (const auto &module : modules) {
    module->start();
    readyLines += "qx40-sim listening on " + sim::endpointText(module->localEndpoint()) + '\n';
  }
  std::cout << readyLines << std::flush;
  io.run();
}

} // namespace

int main(int argc, char **argv) {
  try {
    sim::SimOptions options;
    if (const auto status = sim::readSimOptions(argc, argv, options, std::cout, std::cerr)) {
      return *status;
    }
    // A site of a thousand modules needs a listening socket each and more for their clients,
    // past the usual soft limit of 1024 descriptors.
    process::raiseDescriptorLimit();
    runSimulator(options);
  } catch (const std::exception &error) {
    std::cerr << "qx40-sim: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
