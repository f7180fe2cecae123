#pragma once

#include "exporter/exporter_service.h"
#include "exporter/listen_address.h"

#include <functional>
#include <stdexcept>

struct MHD_Daemon;

namespace exporter {

// The limits the server runs under.
struct ServerLimits {
  unsigned connections = 2048;      // open at once; Prometheus keeps one idle per target
  unsigned idleSeconds = 120;       // a connection with no traffic for this long is closed
  std::size_t requestBytes = 16384; // the request head, and apart from it any body
  // A thread per connection, and a site of a thousand modules keeps a thousand connections:
  // small stacks keep their address space small (only the pages a thread touches count).
  std::size_t threadStack = 512 * 1024;
};

// libmicrohttpd with a thread per connection: a probe waiting on a stalled module holds its
// own connection's thread only. Each thread keeps one exchange object for its probes.
class HttpServer {
public:
  using Handler = std::function<HttpResponse(const HttpRequest &, WorkerExchange &)>;

  // Serves on `socket`, which it takes over. Throws std::runtime_error when the server does not
  // start.
  HttpServer(ListeningSocket &socket, Handler handler, LogLine log, ServerLimits limits = {});
  ~HttpServer(); // ends every connection and waits for its thread
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

private:
  struct Callbacks;

  Handler handler_;
  LogLine log_;
  ServerLimits limits_;
  MHD_Daemon *daemon_ = nullptr;
};

} // namespace exporter
