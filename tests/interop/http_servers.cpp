#include "http_servers.h"

#include "loopback_socket.h"

#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace interop {
namespace {

// Everything nginx writes stays under the scratch directory or goes to its standard error, so it
// needs neither root nor the system's own nginx set-up; it stays in the foreground. It takes the
// socket of its listen address from the NGINX variable, as it does from an older nginx on an
// upgrade, which works only with a master process (one worker; both in the server's group). The
// worker runs as the test's own user, who can read the scratch directory.
constexpr const char *kNginxConf = R"(daemon off;
master_process on;
user @USER@;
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

// lighttpd takes the socket by systemd's socket activation (LISTEN_FDS, LISTEN_PID).
constexpr const char *kLighttpdConf = R"(server.document-root = "@ROOT@"
server.bind = "127.0.0.1"
server.port = @PORT@
server.systemd-socket-activation = "enable"
server.max-keep-alive-idle = 120
mimetype.assign = (".xml" => "text/xml")
)";

// Python's http.server on the handed socket instead of one it binds itself.
constexpr const char *kPythonServer = R"(import functools, http.server, socket, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler, bind_and_activate=False)
server.socket.close()
server.socket = socket.socket(fileno=3)
server.server_name, server.server_port = server.socket.getsockname()
server.serve_forever()
)";

std::string userName() {
  const passwd *user = ::getpwuid(::geteuid());
  return user != nullptr ? user->pw_name : "nobody";
}

// The configuration template with @DIR@, @ROOT@, @PORT@ and @USER@ filled in.
std::string configuration(std::string text, const testsupport::ScratchDir &scratch,
                          const std::filesystem::path &root, std::uint16_t port) {
  const std::pair<std::string, std::string> values[] = {{"@DIR@", scratch.path().string()},
                                                        {"@ROOT@", root.string()},
                                                        {"@PORT@", std::to_string(port)},
                                                        {"@USER@", userName()}};
  for (const auto &[name, value] : values) {
    for (auto at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

ServerLaunch nginx(const std::filesystem::path &program, const testsupport::ScratchDir &scratch,
                   const std::filesystem::path &root, std::uint16_t port) {
  const auto conf = scratch.write("nginx.conf", configuration(kNginxConf, scratch, root, port));
  return {{program.string(), "-p", scratch.path().string(), "-c", conf.string(), "-e", "stderr"},
          {"NGINX=3;"}};
}

ServerLaunch lighttpd(const std::filesystem::path &program, const testsupport::ScratchDir &scratch,
                      const std::filesystem::path &root, std::uint16_t port) {
  const auto conf =
      scratch.write("lighttpd.conf", configuration(kLighttpdConf, scratch, root, port));
  // LISTEN_PID must name lighttpd itself: the shell puts its own id there and becomes it.
  return {{"/bin/sh", "-c", "LISTEN_PID=$$ exec \"$0\" \"$@\"", program.string(), "-D", "-f",
           conf.string()},
          {"LISTEN_FDS=1"}};
}

ServerLaunch pythonHttpServer(const std::filesystem::path &program, const testsupport::ScratchDir &,
                              const std::filesystem::path &root, std::uint16_t) {
  return {{program.string(), "-c", kPythonServer, root.string()}, {}};
}

HttpServerKind nodeServer(std::string name, std::string mode) {
  return {
      std::move(name), "node",
      [mode](const std::filesystem::path &program, const testsupport::ScratchDir &,
             const std::filesystem::path &root, std::uint16_t) {
        return ServerLaunch{{program.string(), QX40_NODE_SERVER_SCRIPT, root.string(), mode}, {}};
      }};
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
                              const testsupport::ScratchDir &scratch,
                              const std::filesystem::path &root) {
  // The test keeps no copy of the socket: once the server is gone, so is the port.
  const testsupport::LoopbackSocket listening = testsupport::listenOnLoopback();
  const ServerLaunch launch = kind.launch(program, scratch, root, listening.port);
  return {std::make_unique<ServerProcess>(launch.command, scratch.path() / (kind.name + ".log"),
                                          listening.socket.get(), launch.environment),
          listening.port};
}

} // namespace interop
