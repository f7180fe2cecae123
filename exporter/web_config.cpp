#include "exporter/web_config.h"

#include "device/ascii_text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <yaml-cpp/yaml.h>

namespace exporter {
namespace {

namespace fs = std::filesystem;

// The toolkit's keys that this program refuses rather than ignores.
constexpr std::array<std::string_view, 5> kUnsupported{
    "cipher_suites", "curve_preferences", "prefer_server_cipher_suites", "client_allowed_sans",
    "http2"};

constexpr std::array<std::pair<std::string_view, TlsVersion>, 4> kVersions{{
    {"TLS10", TlsVersion::tls10},
    {"TLS11", TlsVersion::tls11},
    {"TLS12", TlsVersion::tls12},
    {"TLS13", TlsVersion::tls13},
}};

constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> kClientAuths{{
    {"NoClientCert", ClientAuth::none},
    {"RequestClientCert", ClientAuth::request},
    {"RequireAnyClientCert", ClientAuth::requireAny},
    {"VerifyClientCertIfGiven", ClientAuth::verifyIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::requireAndVerify},
}};

// The headers the toolkit lets a site set, and the values it allows (none listed: any).
struct HeaderRule {
  std::string_view name;
  std::vector<std::string_view> values;
};
const std::array<HeaderRule, 5> kHeaders{{
    {"Strict-Transport-Security", {}},
    {"X-Content-Type-Options", {"nosniff"}},
    {"X-Frame-Options", {"deny", "sameorigin"}},
    {"X-XSS-Protection", {}},
    {"Content-Security-Policy", {}},
}};

std::string inQuotes(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

template <typename Table> std::string namesOf(const Table &table) {
  std::string names;
  for (const auto &entry : table) {
    if (!names.empty()) {
      names += ", ";
    }
    if constexpr (requires { entry.first; }) {
      names += entry.first;
    } else if constexpr (requires { entry.name; }) {
      names += entry.name;
    } else {
      names += entry;
    }
  }
  return names;
}

class Reader {
public:
  explicit Reader(const fs::path &file) : file_(file) {}

  [[noreturn]] void fail(std::string_view reason) const {
    throw WebConfigError(file_.string() + ": " + std::string(reason));
  }

  std::string scalar(const YAML::Node &value, std::string_view key) const {
    if (!value.IsScalar() || value.Scalar().empty()) {
      fail(std::string(key) + " wants a single non-empty value");
    }
    return value.Scalar();
  }

  fs::path path(const YAML::Node &value, std::string_view key) const {
    const fs::path named = scalar(value, key);
    return named.is_absolute() ? named : file_.parent_path() / named;
  }

  template <typename Table>
  auto choice(const YAML::Node &value, std::string_view key, const Table &table) const {
    const std::string text = scalar(value, key);
    for (const auto &[name, meaning] : table) {
      if (name == text) {
        return meaning;
      }
    }
    fail(std::string(key) + " " + inQuotes(text) + " is not one of " + namesOf(table));
  }

  // Every key of `block` through the table of its keys; a key of no entry is refused.
  void keys(const YAML::Node &block, std::string_view where,
            const std::map<std::string_view, std::function<void(const YAML::Node &)>> &table)
      const {
    if (block.IsNull()) {
      return;
    }
    if (!block.IsMap()) {
      fail(std::string(where) + " wants a map of keys");
    }
    for (const auto &entry : block) {
      const std::string key = entry.first.Scalar();
      const auto found = table.find(key);
      if (found != table.end()) {
        found->second(entry.second);
      } else if (std::ranges::find(kUnsupported, key) != kUnsupported.end()) {
        fail(std::string(where) + ": " + key + " is not supported by qx40-exporter");
      } else {
        std::string known;
        for (const auto &[name, read] : table) {
          known += known.empty() ? "" : ", ";
          known += name;
        }
        fail(std::string(where) + ": unknown key " + inQuotes(key) + " (the keys are " + known +
             ")");
      }
    }
  }

private:
  const fs::path &file_;
};

// As htpasswd -B writes it: $2y$ (or $2a$, $2b$), a cost of 04 to 31, and 53 characters.
bool looksLikeBcrypt(std::string_view hash) {
  if (hash.size() != 60 || !(hash.starts_with("$2a$") || hash.starts_with("$2b$") ||
                             hash.starts_with("$2y$"))) {
    return false;
  }
  if (!device::isAsciiDigit(hash[4]) || !device::isAsciiDigit(hash[5]) || hash[6] != '$') {
    return false;
  }
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  return cost >= 4 && cost <= 31 && std::ranges::all_of(hash.substr(7), [](char c) {
           return device::isAsciiLetter(c) || device::isAsciiDigit(c) || c == '.' || c == '/';
         });
}

TlsServerConfig readTls(const Reader &reader, const YAML::Node &block, bool &given) {
  TlsServerConfig tls;
  bool cert = false;
  bool key = false;
  reader.keys(block, "tls_server_config",
              {{"cert_file",
                [&](const YAML::Node &value) {
                  tls.certFile = reader.path(value, "cert_file");
                  cert = true;
                }},
               {"key_file",
                [&](const YAML::Node &value) {
                  tls.keyFile = reader.path(value, "key_file");
                  key = true;
                }},
               {"client_auth_type",
                [&](const YAML::Node &value) {
                  tls.clientAuth = reader.choice(value, "client_auth_type", kClientAuths);
                }},
               {"client_ca_file",
                [&](const YAML::Node &value) {
                  tls.clientCaFile = reader.path(value, "client_ca_file");
                }},
               {"min_version",
                [&](const YAML::Node &value) {
                  tls.minVersion = reader.choice(value, "min_version", kVersions);
                }},
               {"max_version", [&](const YAML::Node &value) {
                  tls.maxVersion = reader.choice(value, "max_version", kVersions);
                }}});
  given = cert || key;
  if (cert != key) {
    reader.fail(std::string("tls_server_config: missing ") + (cert ? "key_file" : "cert_file"));
  }
  if (!tls.clientCaFile.empty() && tls.clientAuth == ClientAuth::none) {
    reader.fail("tls_server_config: client_ca_file is given, but client_auth_type asks for no "
                "client certificate");
  }
  return tls;
}

std::vector<std::pair<std::string, std::string>> readHeaders(const Reader &reader,
                                                             const YAML::Node &block) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (block.IsNull()) {
    return headers;
  }
  if (!block.IsMap()) {
    reader.fail("http_server_config: headers wants a map of header names to values");
  }
  for (const auto &entry : block) {
    const std::string name = entry.first.Scalar();
    const auto rule = std::ranges::find(kHeaders, name, &HeaderRule::name);
    if (rule == kHeaders.end()) {
      reader.fail("http_server_config: header " + inQuotes(name) + " cannot be set (these can: " +
                  namesOf(kHeaders) + ")");
    }
    const std::string value = reader.scalar(entry.second, name);
    if (!rule->values.empty() && std::ranges::find(rule->values, value) == rule->values.end()) {
      reader.fail("http_server_config: header " + name + " takes " + namesOf(rule->values) +
                  ", not " + inQuotes(value));
    }
    headers.emplace_back(name, value);
  }
  return headers;
}

} // namespace

WebConfig loadWebConfig(const fs::path &file) {
  const Reader reader(file);
  YAML::Node root;
  try {
    root = YAML::LoadFile(file.string());
  } catch (const YAML::BadFile &) {
    reader.fail("cannot be read");
  } catch (const YAML::Exception &error) {
    reader.fail("not YAML: " + error.msg + " (line " + std::to_string(error.mark.line + 1) + ")");
  }
  WebConfig config;
  reader.keys(
      root, "the web configuration",
      {{"tls_server_config",
        [&](const YAML::Node &block) {
          bool given = false;
          TlsServerConfig tls = readTls(reader, block, given);
          if (given) {
            config.tls = std::move(tls);
          }
        }},
       {"basic_auth_users",
        [&](const YAML::Node &block) {
          if (block.IsNull()) {
            return;
          }
          if (!block.IsMap()) {
            reader.fail("basic_auth_users wants a map of user names to bcrypt hashes");
          }
          for (const auto &entry : block) {
            const std::string user = entry.first.Scalar();
            const YAML::Node &hash = entry.second;
            if (!hash.IsScalar() || !looksLikeBcrypt(hash.Scalar())) {
              reader.fail("basic_auth_users: the hash of user " + inQuotes(user) +
                          " is not a bcrypt hash as htpasswd -B writes it");
            }
            config.users.insert_or_assign(user, hash.Scalar());
          }
        }},
       {"http_server_config", [&](const YAML::Node &block) {
          reader.keys(block, "http_server_config",
                      {{"headers", [&](const YAML::Node &headers) {
                          config.headers = readHeaders(reader, headers);
                        }}});
        }}});
  // promtool takes it, but it would leave no version to speak.
  if (config.tls && config.tls->maxVersion < config.tls->minVersion) {
    reader.fail("tls_server_config: max_version is below min_version");
  }
  return config;
}

} // namespace exporter
