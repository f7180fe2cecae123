#pragma once

#include "exporter/connection_guard.h"
#include "exporter/listen_address.h"
#include "exporter/throttled_log.h"
#include "exporter/turned_away.h"
#include "exporter/web_config_source.h"
#include "process/log_line.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Response;

namespace exporter {

// A request as the server read it. The views stay valid while the request is answered.
struct HttpRequest {
  std::string_view method;
  std::string_view path;
  std::vector<std::pair<std::string_view, std::string_view>> query; // decoded, in order
  std::vector<std::pair<std::string_view, std::string_view>> headers;

  // Every value of the query argument `key`.
  std::vector<std::string_view> arguments(std::string_view key) const;
  // The first header named `name` (matched without regard to ASCII case).
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpResponse {
  unsigned status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers; // beside Content-Type
};

// What one connection keeps from one request to the next; made when it opens, called on its
// connection's thread only.
class HttpConnection {
public:
  virtual ~HttpConnection() = default;
  virtual HttpResponse answer(const HttpRequest &request) = 0;
};

// What the server serves.
class HttpService {
public:
  virtual ~HttpService() = default;
  // For a new connection; may throw, and the connection is then dropped.
  virtual std::unique_ptr<HttpConnection> connect() = 0;
  // Called once as the server stops, before it waits for its connections: whatever holds a
  // connection's thread (a request waiting on something else) should end now. Any thread.
  virtual void stopping() = 0;
  // A connection refused or closed unserved; logged by the server. Any thread.
  virtual void turnedAway(TurnedAway why) = 0;
};

// The limits the server runs under.
struct ServerLimits {
  unsigned connections = 2048; // open at once; Prometheus keeps one idle per target
  unsigned idleSeconds = 120;  // a connection with no traffic for this long is closed
  // A connection's request, head and body, must be in within this of its connecting or, on a
  // kept-alive connection, of its first byte: else the connection is closed.
  std::chrono::milliseconds requestDeadline{10000};
  std::size_t requestBytes = 16384; // the request head, and apart from it any body
  // A thread per connection, and a site of a thousand modules keeps a thousand connections:
  // small stacks keep their address space small (only the pages a thread touches count).
  std::size_t threadStack = 512 * 1024;
};

// libmicrohttpd with a thread per connection: a request waiting on something slow holds its
// own connection's thread only.
class HttpServer {
public:
  // Serves `service` on `socket`, which it takes over; both outlive the server, as does `web`,
  // the web configuration (TLS, users, headers) when there is one. Throws std::runtime_error
  // when the server does not start.
  HttpServer(ListeningSocket &socket, HttpService &service, process::LogLine log,
             ServerLimits limits = {}, WebConfigSource *web = nullptr);
  ~HttpServer(); // tells the service, ends every connection and waits for its thread
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

private:
  struct Callbacks;

  HttpService &service_;
  WebConfigSource *web_;
  process::LogLine log_;
  ServerLimits limits_;
  ThrottledLog libraryLog_; // libmicrohttpd's own lines, mostly about single connections
  MHD_Response *internalError_;
  ConnectionGuard guard_;
  MHD_Daemon *daemon_ = nullptr;
};

} // namespace exporter
