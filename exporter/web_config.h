#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace exporter {

enum class TlsVersion { tls10, tls11, tls12, tls13 };

// As the exporter toolkit names them.
enum class ClientAuth {
  none,             // NoClientCert
  request,          // RequestClientCert
  requireAny,       // RequireAnyClientCert
  verifyIfGiven,    // VerifyClientCertIfGiven
  requireAndVerify, // RequireAndVerifyClientCert
};

struct TlsServerConfig {
  std::filesystem::path certFile; // relative names taken from the web configuration's directory
  std::filesystem::path keyFile;
  ClientAuth clientAuth = ClientAuth::none;
  std::filesystem::path clientCaFile; // empty: none
  TlsVersion minVersion = TlsVersion::tls12;
  TlsVersion maxVersion = TlsVersion::tls13;
};

// The part of Prometheus's exporter-toolkit web configuration that this program supports.
struct WebConfig {
  std::optional<TlsServerConfig> tls;
  std::map<std::string, std::string, std::less<>> users;    // name and bcrypt hash; none: no auth
  std::vector<std::pair<std::string, std::string>> headers; // added to every response
};

// One line naming the file and the key at fault; never a password hash.
struct WebConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads and checks the YAML file (not yet the files it names). A key of the toolkit that this
// program does not support is refused by name. Throws WebConfigError.
WebConfig loadWebConfig(const std::filesystem::path &file);

} // namespace exporter
