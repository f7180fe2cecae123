// qx40-sim: a stand-in for the QX-40 module, for demos and tests without the hardware.
#include "qx40_version.h"
#include "reading_record.h"
#include "sim_options.h"
#include "sim_server.h"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>

namespace {

// Runs until a stop signal or the deadline stops io. The recorder is declared before the server,
// which holds a plain pointer to it, so it is destroyed after the server. The server also refers
// to the caller's options, which must outlive this call.
void runSimulator(const sim::SimOptions &options) {
  asio::io_context io;
  std::optional<sim::ReadingRecorder> recorder;
  if (options.recordFile) {
    recorder.emplace(*options.recordFile);
  }
  sim::SimServer server(io, options, recorder ? &*recorder : nullptr);

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
#if defined(SIGBREAK)
  // Ctrl+Break: what a Windows console, or a program that started this one, sends to stop it.
  stopSignals.add(SIGBREAK);
#endif
  stopSignals.async_wait([&io](std::error_code, int) { io.stop(); });
  asio::steady_timer deadline(io);
  if (options.exitAfter) {
    deadline.expires_after(*options.exitAfter);
    // Destroying or re-arming the timer completes the wait with an error, so only a real expiry
    // stops the loop.
    deadline.async_wait([&io](std::error_code error) {
      if (!error) {
        io.stop();
      }
    });
  }

  server.start();
  // The server already listens once constructed, so with port 0 this shows the port the system
  // picked. std::endl flushes, so a program reading this through a pipe sees it at once.
  std::cout << "qx40-sim listening on " << sim::endpointText(server.localEndpoint()) << std::endl;
  io.run();
}

} // namespace

int main(int argc, char **argv) {
  sim::SimOptions options;
  try {
    options = sim::parseSimOptions({argv + 1, argv + argc});
  } catch (const sim::OptionError &error) {
    // A bad command line exits with 2, a failure while running with 1, so scripts can tell them
    // apart.
    std::cerr << "qx40-sim: " << error.what() << "\nTry 'qx40-sim --help' for the options.\n";
    return 2;
  }
  if (options.showHelp) {
    std::cout << sim::simUsage();
    return 0;
  }
  if (options.showVersion) {
    std::cout << "qx40-sim " << qx40::kVersion << '\n';
    return 0;
  }
  try {
    runSimulator(options);
  } catch (const std::exception &error) {
    std::cerr << "qx40-sim: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
