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

// How a server is started: its command line and what it needs in its environment.
struct ServerLaunch {
  std::vector<std::string> command;
  std::vector<std::string> environment; // "NAME=value"
};

// One real HTTP server that serves the files of `root` on 127.0.0.1. It is handed a socket
// already listening on `port` as descriptor 3, so no port is ever guessed.
struct HttpServerKind {
  std::string name;    // test name
  std::string program; // looked up with findProgram()
  // The launch serving `root` on the socket of `port`; may write its configuration into
  // `scratch`.
  std::function<ServerLaunch(const std::filesystem::path &program,
                             const testsupport::ScratchDir &scratch,
                             const std::filesystem::path &root, std::uint16_t port)>
      launch;
};

// Shows the kind by its name in test output.
void PrintTo(const HttpServerKind &kind, std::ostream *out);

// nginx, Python's http.server, the Node script in its two modes, lighttpd.
std::vector<HttpServerKind> httpServerKinds();

struct RunningServer {
  std::unique_ptr<ServerProcess> process;
  std::uint16_t port;
};

// Starts the server on a loopback socket of its own. Connections queue on the socket from the
// start, so there is nothing to wait for; should the server fail, its end closes the socket and
// a connection to it is refused or reset.
RunningServer startHttpServer(const HttpServerKind &kind, const std::filesystem::path &program,
                              const testsupport::ScratchDir &scratch,
                              const std::filesystem::path &root);

} // namespace interop
