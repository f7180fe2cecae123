// The web configuration: a table of files accepted and refused, each with the verdict of
// promtool check web-config where both know the keys.
#include "current_environment.h"
#include "exporter/web_config_source.h"
#include "run_to_end.h"
#include "test_certificates.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// htpasswd -nbB alice secret
constexpr std::string_view kAliceHash =
    "$2y$05$lRCCZDNLdOTjMTXEYqSqJ..lWyL1jgUD8vbNsj0S9ySv1a63yUMaS";

struct Case {
  std::string name;
  std::string yaml;
  std::string refusal; // a part of the one-line error; empty: accepted
  bool promtoolKnows = true;
};

std::vector<Case> cases() {
  const std::string tls = "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n";
  const std::string users = "basic_auth_users:\n  alice: " + std::string(kAliceHash) + "\n";
  return {
      {"Empty", "", ""},
      {"TlsOnly", tls, ""},
      {"TlsNull", "tls_server_config:\n", ""},
      {"TlsEmpty", "tls_server_config: {}\n", ""},
      {"Tls13Only", tls + "  min_version: TLS13\n", ""},
      {"ClientCertificates",
       tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.pem\n", ""},
      {"AnyClientCertificate", tls + "  client_auth_type: RequireAnyClientCert\n", ""},
      {"Users", users, ""},
      {"NoUsers", "basic_auth_users: {}\n", ""},
      {"Headers",
       "http_server_config:\n  headers:\n    X-Frame-Options: deny\n"
       "    X-Content-Type-Options: nosniff\n    Strict-Transport-Security: max-age=3600\n",
       ""},
      {"Everything", tls + users + "http_server_config: {headers: {X-XSS-Protection: '1'}}\n", ""},
      {"CertWithoutKey", "tls_server_config: {cert_file: server.pem}\n", "missing key_file"},
      {"KeyWithoutCert", "tls_server_config: {key_file: server.key}\n", "missing cert_file"},
      {"MissingCertFile", "tls_server_config: {cert_file: none.pem, key_file: server.key}\n",
       "cert_file " /* the path */},
      {"SwappedFiles", "tls_server_config: {cert_file: server.key, key_file: server.pem}\n",
       "are not a PEM certificate and its key"},
      {"UnknownVersion", tls + "  min_version: TLS14\n",
       "min_version 'TLS14' is not one of TLS10, TLS11, TLS12, TLS13"},
      {"CaWithoutAuthType", tls + "  client_ca_file: ca.pem\n",
       "client_ca_file is given, but client_auth_type asks for no client certificate"},
      // promtool takes these, to verify against the system's authorities.
      {"VerifyIfGivenWithoutCa", tls + "  client_auth_type: VerifyClientCertIfGiven\n",
       "client_auth_type VerifyClientCertIfGiven verifies client certificates, which needs "
       "client_ca_file",
       false},
      {"RequireAndVerifyWithoutCa", tls + "  client_auth_type: RequireAndVerifyClientCert\n",
       "client_auth_type RequireAndVerifyClientCert verifies client certificates", false},
      {"UnknownAuthType", tls + "  client_auth_type: Bogus\n",
       "client_auth_type 'Bogus' is not one of NoClientCert"},
      {"UnknownTlsKey", tls + "  bogus: 1\n", "tls_server_config: unknown key 'bogus'"},
      {"UnknownTopKey", "bogus: 1\n",
       "unknown key 'bogus' (known: tls_server_config, basic_auth_users, http_server_config)"},
      {"TlsNotAMap", "tls_server_config: 5\n", "tls_server_config: wants a map of cert_file"},
      {"PlainPassword", "basic_auth_users: {alice: secret}\n",
       "the hash of user 'alice' is not a bcrypt hash"},
      {"NullHash", "basic_auth_users: {alice: }\n", "the hash of user 'alice' is not a bcrypt"},
      {"HeaderNotAllowed", "http_server_config: {headers: {Foo: bar}}\n",
       "header 'Foo' cannot be set"},
      {"HeaderValueNotAllowed", "http_server_config: {headers: {X-Frame-Options: bogus}}\n",
       "header X-Frame-Options takes deny, sameorigin"},
      {"HeaderNameCase", "http_server_config: {headers: {x-frame-options: deny}}\n",
       "header 'x-frame-options' cannot be set"},
      // Keys of the toolkit that this program refuses by name rather than ignores.
      {"CipherSuites", tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
       "tls_server_config: cipher_suites is not supported by qx40-exporter", false},
      {"Http2", "http_server_config: {http2: false}\n",
       "http_server_config: http2 is not supported by qx40-exporter", false},
      // promtool takes it, though it leaves no version to speak.
      {"MaxBelowMin", tls + "  min_version: TLS13\n  max_version: TLS12\n",
       "tls_server_config: max_version is below min_version", false},
  };
}

class WebConfigFiles : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() { certificates_ = new testsupport::TestCertificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  static testsupport::TestCertificates *certificates_;
};
testsupport::TestCertificates *WebConfigFiles::certificates_ = nullptr;

TEST_P(WebConfigFiles, SameVerdictAsPromtool) {
  const Case &each = GetParam();
  const auto file = certificates_->dir() / (each.name + ".yml");
  {
    std::ofstream out(file);
    out << each.yaml;
  }
  std::string error;
  try {
    const exporter::WebConfigSource source(file, [](std::string_view) {});
  } catch (const exporter::WebConfigError &refused) {
    error = refused.what();
  }
  if (each.refusal.empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_TRUE(error.starts_with(file.string() + ": ")) << error;
    EXPECT_NE(error.find(each.refusal), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find(kAliceHash.substr(7)), std::string::npos) << "no hash is repeated";
  }
  if (each.promtoolKnows) {
    const auto verdict =
        testsupport::runToEnd("/usr/bin/promtool", {"check", "web-config", file.string()},
                              testsupport::currentEnvironment(), "", certificates_->dir());
    EXPECT_EQ(verdict.exitStatus == 0, each.refusal.empty())
        << verdict.standardOutput << verdict.standardError;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WebConfigFiles, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

// The web configuration (it holds the hashes) and the key it names are warned about as the
// password files of the module configuration are, and again on each reload.
TEST(WebConfigWarnings, FilesOtherUsersCanRead) {
  namespace fs = std::filesystem;
  const testsupport::TestCertificates certificates;
  const auto web = certificates.dir() / "open-web.yml";
  std::ofstream(web) << "tls_server_config: {cert_file: server.pem, key_file: server.key}\n";
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const auto open = ownerOnly | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(web, open);
  fs::permissions(certificates.serverKey(), open);
  std::vector<std::string> log;
  exporter::WebConfigSource source(web, [&](std::string_view line) { log.emplace_back(line); });
  const std::string advice = " can be read by other users; let only its owner and this "
                             "program's group read it (chmod 640, or 600)";
  const std::vector<std::string> warned{"warning: the web configuration " + web.string() + advice,
                                        "warning: the key file " +
                                            certificates.serverKey().string() + advice};
  EXPECT_EQ(log, warned);

  log.clear();
  fs::permissions(certificates.serverKey(), ownerOnly);
  EXPECT_FALSE(source.reload());
  EXPECT_EQ(log, (std::vector<std::string>{warned[0], "web configuration reloaded"}));

  log.clear();
  fs::permissions(web, ownerOnly);
  EXPECT_FALSE(source.reload());
  EXPECT_EQ(log, std::vector<std::string>{"web configuration reloaded"});
}

} // namespace
