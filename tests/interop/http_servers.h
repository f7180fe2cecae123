#pragma once

#include "scratch_dir.h"
#include "server_process.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace interop {

// One real HTTP server that serves the files of `root` on 127.0.0.1.
struct HttpServerKind {
  std::string name;    // test name
  std::string program; // looked up with findProgram()
  // The command line serving `root` on `port`; may write its configuration into `scratch`.
  std::function<std::vector<std::string>(const std::filesystem::path &program,
                                         const ScratchDir &scratch,
                                         const std::filesystem::path &root, std::uint16_t port)>
      command;
};

// Shows the kind by its name in test output.
void PrintTo(const HttpServerKind &kind, std::ostream *out);

// nginx, Python's http.server, the Node script in its two modes, lighttpd.
std::vector<HttpServerKind> httpServerKinds();

struct RunningServer {
  std::unique_ptr<ServerProcess> process;
  std::uint16_t port;
};

// Starts the server on a free loopback port and returns once it accepts connections, trying a
// few ports in case another process takes one first. Throws with the server's log on failure.
RunningServer startHttpServer(const HttpServerKind &kind, const std::filesystem::path &program,
                              const ScratchDir &scratch, const std::filesystem::path &root);

} // namespace interop
