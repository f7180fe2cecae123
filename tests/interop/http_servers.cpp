#include "http_servers.h"

#include "loopback_port.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace interop {
namespace {

constexpr int kPortTries = 5;
constexpr auto kStartWait = std::chrono::seconds(10);

// Everything nginx writes stays under the scratch directory or goes to its standard error, so it
// needs neither root nor the system's own nginx set-up; it stays in the foreground as one process.
constexpr const char *kNginxConf = R"(daemon off;
master_process off;
worker_processes 1;
pid @DIR@/nginx.pid;
error_log stderr;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path @DIR@/nginx-body;
  proxy_temp_path @DIR@/nginx-proxy;
  fastcgi_temp_path @DIR@/nginx-fastcgi;
  uwsgi_temp_path @DIR@/nginx-uwsgi;
  scgi_temp_path @DIR@/nginx-scgi;
  types { text/xml xml; }
  default_type application/octet-stream;
  keepalive_timeout 120s;
  server {
    listen 127.0.0.1:@PORT@;
    root @ROOT@;
  }
}
)";

constexpr const char *kLighttpdConf = R"(server.document-root = "@ROOT@"
server.bind = "127.0.0.1"
server.port = @PORT@
server.max-keep-alive-idle = 120
mimetype.assign = (".xml" => "text/xml")
)";

// The configuration template with @DIR@, @ROOT@ and @PORT@ filled in.
std::string configuration(std::string text, const ScratchDir &scratch,
                          const std::filesystem::path &root, std::uint16_t port) {
  const std::pair<std::string, std::string> values[] = {{"@DIR@", scratch.path().string()},
                                                        {"@ROOT@", root.string()},
                                                        {"@PORT@", std::to_string(port)}};
  for (const auto &[name, value] : values) {
    for (auto at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

std::vector<std::string> nginx(const std::filesystem::path &program, const ScratchDir &scratch,
                               const std::filesystem::path &root, std::uint16_t port) {
  const auto conf = scratch.write("nginx.conf", configuration(kNginxConf, scratch, root, port));
  return {program.string(), "-p", scratch.path().string(), "-c", conf.string(), "-e", "stderr"};
}

std::vector<std::string> lighttpd(const std::filesystem::path &program, const ScratchDir &scratch,
                                  const std::filesystem::path &root, std::uint16_t port) {
  const auto conf =
      scratch.write("lighttpd.conf", configuration(kLighttpdConf, scratch, root, port));
  return {program.string(), "-D", "-f", conf.string()};
}

std::vector<std::string> pythonHttpServer(const std::filesystem::path &program, const ScratchDir &,
                                          const std::filesystem::path &root, std::uint16_t port) {
  return {program.string(), "-m",        "http.server", std::to_string(port),
          "--bind",         "127.0.0.1", "--directory", root.string()};
}

HttpServerKind nodeServer(std::string name, std::string mode) {
  return {std::move(name), "node",
          [mode](const std::filesystem::path &program, const ScratchDir &,
                 const std::filesystem::path &root, std::uint16_t port) {
            return std::vector<std::string>{program.string(), QX40_NODE_SERVER_SCRIPT,
                                            root.string(), std::to_string(port), mode};
          }};
}

bool waitUntilListening(ServerProcess &process, std::uint16_t port) {
  const auto giveUp = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < giveUp && process.running()) {
    if (acceptsConnection(port)) {
      return process.running();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace

void PrintTo(const HttpServerKind &kind, std::ostream *out) {
  *out << kind.name;
}

std::vector<HttpServerKind> httpServerKinds() {
  return {
      {"Nginx", "nginx", nginx},
      {"PythonHttpServer", "python3", pythonHttpServer},
      nodeServer("NodeWithLength", "length"),
      nodeServer("NodeStreamingUntilClose", "stream"),
      {"Lighttpd", "lighttpd", lighttpd},
  };
}

RunningServer startHttpServer(const HttpServerKind &kind, const std::filesystem::path &program,
                              const ScratchDir &scratch, const std::filesystem::path &root) {
  const auto log = scratch.path() / (kind.name + ".log");
  for (int attempt = 0; attempt < kPortTries; ++attempt) {
    const std::uint16_t port = freeLoopbackPort();
    auto process = std::make_unique<ServerProcess>(kind.command(program, scratch, root, port), log);
    if (waitUntilListening(*process, port)) {
      return {std::move(process), port};
    }
  }
  throw std::runtime_error(kind.name + " did not start; its output:\n" +
                           scratch.read(log.filename()));
}

} // namespace interop
