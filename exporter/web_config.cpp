/*
 * Turns the YAML web configuration into a WebConfig, checking each value as it is read.
 * loadWebConfig hands the root map to a key table whose readers fill in TLS, users and headers;
 * the TLS and HTTP blocks are in turn read through tables of their own. Those two blocks are first
 * searched for toolkit keys that are refused by name. Failures travel as ConfigError from the
 * place that found them and leave as WebConfigError. The files named for TLS are not opened here;
 * only their paths are worked out.
 */
#include "exporter/web_config.h"

#include "module-config/config_files.h"
#include "module-config/key_table.h"
#include "text/ascii_text.h"

#include <algorithm>
#include <array>

namespace exporter {
namespace {

namespace fs = std::filesystem;
using module_config::inQuotes;
using module_config::Key;
using module_config::KeyTable;
using module_config::KeyValue;
using module_config::Place;

// The toolkit's keys that this program refuses by name rather than ignores.
constexpr std::array<std::string_view, 5> kUnsupported{"cipher_suites", "curve_preferences",
                                                       "prefer_server_cipher_suites",
                                                       "client_allowed_sans", "http2"};

// These names serve both ways: choice looks a value up by them and oneOf lists them in the error
// message, so a name added here is accepted and advertised together.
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
// Names and values are compared exactly, so DENY is refused for X-Frame-Options: the list holds
// deny.
const std::array<HeaderRule, 5> kHeaders{{
    {"Strict-Transport-Security", {}},
    {"X-Content-Type-Options", {"nosniff"}},
    {"X-Frame-Options", {"deny", "sameorigin"}},
    {"X-XSS-Protection", {}},
    {"Content-Security-Policy", {}},
}};

std::string listed(const auto &names) {
  std::string list;
  for (const std::string_view name : names) {
    list += list.empty() ? "" : ", ";
    list += name;
  }
  return list;
}

template <typename Table> std::string oneOf(const Table &table) {
  std::vector<std::string_view> names;
  for (const auto &[name, meaning] : table) {
    names.push_back(name);
  }
  return "one of " + listed(names);
}

// Matches the whole text, case included: TLS12 gives TlsVersion::tls12, while tls12 is refused. No
// return follows the loop because refuse never returns.
template <typename Table> auto choice(const KeyValue &value, const Table &table) {
  const std::string &text = value.text();
  for (const auto &[name, meaning] : table) {
    if (name == text) {
      return meaning;
    }
  }
  value.refuse();
}

// The reverse of choice, for error messages. The meaning must be in the table, since the search
// result is dereferenced as it is; kClientAuths holds every ClientAuth.
template <typename Table, typename Meaning>
std::string_view nameOf(const Table &table, Meaning meaning) {
  return std::ranges::find(table, meaning, &Table::value_type::second)->first;
}

// A map that may be left empty (a key with no value).
bool given(const YAML::Node &block) {
  // A null node is still a defined one and so converts to true, which is why it needs its own
  // test.
  return block && !block.IsNull();
}

// The keys of the toolkit's that this program does not take are refused by name.
void refuseUnsupported(const YAML::Node &block, const Place &place) {
  if (!block.IsMap()) {
    return; // the key table says what is wrong
  }
  for (const auto &entry : block) {
    // A key that is itself a map or list becomes empty text, matches nothing here and is left for
    // the key table to refuse.
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (std::ranges::find(kUnsupported, key) != kUnsupported.end()) {
      place.fail(key + " is not supported by qx40-exporter");
    }
  }
}

// Where the files named in the web configuration are: beside it, unless a path says otherwise.
struct TlsReading {
  // Carried next to the result because a table's readers get only the value and the target.
  fs::path directory;
  TlsServerConfig config;
};

// text() refuses an empty value, so the path returned is never empty; readTls relies on that when
// it takes an empty path to mean that the key was absent. With the configuration in /etc/exporter,
// tls/a.pem becomes /etc/exporter/tls/a.pem.
fs::path besideConfig(const KeyValue &value, const fs::path &directory) {
  const fs::path named = value.text();
  return named.is_absolute() ? named : directory / named;
}

const KeyTable<TlsReading> kTlsKeys{
    {"cert_file", "a file name", false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.certFile = besideConfig(value, tls.directory);
     }},
    {"key_file", "a file name", false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.keyFile = besideConfig(value, tls.directory);
     }},
    {"client_auth_type", oneOf(kClientAuths), false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.clientAuth = choice(value, kClientAuths);
     }},
    {"client_ca_file", "a file name", false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.clientCaFile = besideConfig(value, tls.directory);
     }},
    {"min_version", oneOf(kVersions), false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.minVersion = choice(value, kVersions);
     }},
    {"max_version", oneOf(kVersions), false,
     [](const KeyValue &value, TlsReading &tls) {
       tls.config.maxVersion = choice(value, kVersions);
     }},
};

std::optional<TlsServerConfig> readTls(const KeyValue &value, const fs::path &directory) {
  if (!given(value.node())) {
    return std::nullopt;
  }
  const Place place = value.inside();
  // Has to come before readKeys, which would stop at the same key with the less telling
  // unknown-key message.
  refuseUnsupported(value.node(), place);
  TlsReading tls{directory, {}};
  module_config::readKeys(kTlsKeys, value.node(), place, tls);
  // The checks from here on compare keys with one another, so they wait until the whole block has
  // been read.
  const bool cert = !tls.config.certFile.empty();
  const bool key = !tls.config.keyFile.empty();
  if (cert != key) {
    place.fail(std::string("missing ") + (cert ? "key_file" : "cert_file"));
  }
  if (!tls.config.clientCaFile.empty() && tls.config.clientAuth == ClientAuth::none) {
    place.fail("client_ca_file is given, but client_auth_type asks for no client certificate");
  }
  // The toolkit would fall back on the system's authorities; nothing here trusts them for this.
  if (tls.config.clientCaFile.empty() && (tls.config.clientAuth == ClientAuth::verifyIfGiven ||
                                          tls.config.clientAuth == ClientAuth::requireAndVerify)) {
    place.fail("client_auth_type " + std::string(nameOf(kClientAuths, tls.config.clientAuth)) +
               " verifies client certificates, which needs client_ca_file");
  }
  // promtool takes it, but it would leave no version to speak.
  if (tls.config.maxVersion < tls.config.minVersion) {
    place.fail("max_version is below min_version");
  }
  if (!cert) {
    return std::nullopt; // an empty block: plain HTTP
  }
  return tls.config;
}

// As htpasswd -B writes it: $2y$ (or $2a$, $2b$), a cost of 04 to 31, and 53 characters.
bool looksLikeBcrypt(std::string_view hash) {
  // The length comes first because the indexing below depends on it: 4 characters of prefix, 2
  // cost digits, a $ and 53 more make 60.
  if (hash.size() != 60 ||
      !(hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"))) {
    return false;
  }
  if (!text::isAsciiDigit(hash[4]) || !text::isAsciiDigit(hash[5]) || hash[6] != '$') {
    return false;
  }
  // The digits 1 and 2 give 1 * 10 + 2 = 12, which is in range; 03 and 32 are refused.
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  return cost >= 4 && cost <= 31 && std::ranges::all_of(hash.substr(7), [](char c) {
           return text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '.' || c == '/';
         });
}

void readUsers(const KeyValue &value, WebConfig &config) {
  if (!given(value.node())) {
    return;
  }
  if (!value.node().IsMap()) {
    value.fail("wants a map of user names to bcrypt hashes");
  }
  for (const auto &entry : value.node()) {
    const std::string user = entry.first.Scalar();
    const YAML::Node &hash = entry.second;
    if (!hash.IsScalar() || !looksLikeBcrypt(hash.Scalar())) {
      // The message names the user but not the text found, which may be a password typed in place
      // of its hash.
      value.inside().fail("the hash of user " + inQuotes(user) +
                          " is not a bcrypt hash as htpasswd -B writes it");
    }
    config.users.insert_or_assign(user, hash.Scalar());
  }
}

void readHeaders(const KeyValue &value, WebConfig &config) {
  if (!given(value.node())) {
    return;
  }
  if (!value.node().IsMap()) {
    value.fail("wants a map of header names to values");
  }
  for (const auto &entry : value.node()) {
    const std::string name = entry.first.Scalar();
    const auto rule = std::ranges::find(kHeaders, name, &HeaderRule::name);
    if (rule == kHeaders.end()) {
      std::vector<std::string_view> names;
      for (const HeaderRule &each : kHeaders) {
        names.push_back(each.name);
      }
      value.inside().fail("header " + inQuotes(name) +
                          " cannot be set (these can: " + listed(names) + ")");
    }
    // A header with no value is null, not a scalar, and is refused even where any value is
    // allowed.
    if (!entry.second.IsScalar() ||
        (!rule->values.empty() &&
         std::ranges::find(rule->values, entry.second.Scalar()) == rule->values.end())) {
      value.inside().fail("header " + name + " takes " +
                          (rule->values.empty() ? std::string("a value") : listed(rule->values)));
    }
    config.headers.emplace_back(name, entry.second.Scalar());
  }
}

const KeyTable<WebConfig> kHttpKeys{
    {"headers", "a map of header names to values", false, readHeaders},
};

} // namespace

WebConfig loadWebConfig(const fs::path &file) {
  try {
    const YAML::Node root = module_config::loadYamlFile(file);
    const Place place(file.string());
    WebConfig config;
    if (!given(root)) {
      return config;
    }
    // For a bare file name this is empty, and joining with it leaves the named files relative to
    // the working directory.
    const fs::path directory = file.parent_path();
    // Built on each call, unlike the other tables, because the TLS reader needs this file's
    // directory. It captures that by reference, so the table must not outlive this call.
    const KeyTable<WebConfig> keys{
        {"tls_server_config", "a map of TLS settings", false,
         [&](const KeyValue &value, WebConfig &target) { target.tls = readTls(value, directory); }},
        {"basic_auth_users", "a map of user names to bcrypt hashes", false, readUsers},
        {"http_server_config", "a map of HTTP settings", false,
         [](const KeyValue &value, WebConfig &target) {
           // An empty block is passed over here because readKeys would refuse a null node as not
           // being a map.
           if (given(value.node())) {
             refuseUnsupported(value.node(), value.inside());
             module_config::readKeys(kHttpKeys, value.node(), value.inside(), target);
           }
         }},
    };
    module_config::readKeys(keys, root, place, config);
    return config;
  } catch (const module_config::ConfigError &error) {
    throw WebConfigError(error.what());
  }
}

} // namespace exporter
