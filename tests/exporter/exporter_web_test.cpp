// The exporter behind its web configuration, as curl sees it: basic auth on every endpoint,
// the TLS versions it speaks, client certificates, and certificates replaced on a reload.
#include "current_environment.h"
#include "exporter_process.h"
#include "run_to_end.h"
#include "scripted_server.h"
#include "test_certificates.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// htpasswd -nbB alice secret
constexpr std::string_view kAliceHash =
    "$2y$05$lRCCZDNLdOTjMTXEYqSqJ..lWyL1jgUD8vbNsj0S9ySv1a63yUMaS";

// The exporter runs as a separate process here, so the module's password has to come through a
// real environment variable. The rest of the current environment is passed along.
std::vector<std::string> environment() {
  auto variables = testsupport::currentEnvironment();
  variables.push_back("QX40_TEST_PASSWORD=pw");
  return variables;
}

// Keeps a failed connection apart from an HTTP refusal. A broken TLS handshake gives a nonzero
// exitStatus and a status of 0, while a 401 is an answer like any other to curl and leaves
// exitStatus at 0.
struct Fetched {
  int exitStatus;    // curl's: 0, or why it got no answer
  int status;        // the HTTP status, 0 when none came
  std::string reply; // head and body

  bool has(std::string_view text) const { return reply.find(text) != std::string::npos; }
};

// An exporter with one module and the web configuration `web`, and curl against it.
class WebExporter {
public:
  // The web file lies beside the certificates, so configurations can name them as plain
  // "server.pem". It has to be written before the process starts, which is given its path on the
  // command line. The certificates are held by reference and must outlive this object.
  WebExporter(const testsupport::TestCertificates &certificates, const std::string &web)
      : certificates_(certificates), webFile_(certificates.dir() / "web.yml") {
    writeWeb(web);
    const auto config =
        dir_.writePrivate("exporter.yml", "modules: {plant: {address: 127.0.0.1, port: " +
                                              std::to_string(module_.port()) +
                                              ", password_env: QX40_TEST_PASSWORD}}\n");
    // Built last, inside an optional, because the process needs the configuration file, which in
    // turn needs the port of the module.
    process_.emplace(dir_, config, environment(),
                     std::vector<std::string>{"--web.config.file=" + webFile_.string()});
  }

  // The temporary stream truncates the file and is closed at the end of the statement, so a reload
  // requested next reads the complete new text.
  void writeWeb(const std::string &web) const { std::ofstream(webFile_) << web; }
  exporter_test::ExporterProcess &process() { return *process_; }

  Fetched curl(const std::string &scheme, const std::string &target,
               std::vector<std::string> options) const {
    // "-D -" sends the head to standard output ahead of the body, so one string holds both. The
    // time limit turns a hanging connection into a curl failure.
    std::vector<std::string> arguments{"-s", "-D", "-", "--max-time", "10"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(scheme + "://127.0.0.1:" + std::to_string(process_->port()) + target);
    const auto run = testsupport::runToEnd("/usr/bin/curl", arguments,
                                           testsupport::currentEnvironment(), "", dir_.path());
    Fetched fetched{run.exitStatus, 0, run.standardOutput};
    // In "HTTP/1.1 200 OK" the code occupies positions 9 to 11, so at least 12 characters are
    // needed. With anything else, such as no output after a failed handshake, the status stays 0.
    if (fetched.reply.starts_with("HTTP/1.1 ") && fetched.reply.size() >= 12) {
      fetched.status = std::stoi(fetched.reply.substr(9, 3));
    }
    return fetched;
  }

  // Makes curl trust the current test CA. A test that needs another CA calls curl() directly with
  // its own option.
  Fetched https(const std::string &target, std::vector<std::string> options = {}) const {
    options.insert(options.begin(), {"--cacert", certificates_.ca().string()});
    return curl("https", target, options);
  }

private:
  const testsupport::TestCertificates &certificates_;
  const fs::path webFile_;
  testsupport::ScratchDir dir_;
  testsupport::ScriptedServer module_{
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))}};
  // Declared last and so destroyed first, while the module and the scratch directory it was
  // started with still exist.
  std::optional<exporter_test::ExporterProcess> process_;
};

// Ends in a newline so that further top-level settings can be appended, as the reload test does
// with its users.
const std::string kTls = "tls_server_config: {cert_file: server.pem, key_file: server.key}\n";

// Every endpoint is behind the users, and the configured headers go out with every answer.
TEST(ExporterWeb, BasicAuthGuardsEveryEndpoint) {
  const testsupport::TestCertificates certificates;
  const WebExporter exporter(certificates,
                             "basic_auth_users:\n  alice: " + std::string(kAliceHash) +
                                 "\nhttp_server_config: {headers: {X-Frame-Options: deny}}\n");
  // The unknown path is in the list because it too must give 401 without credentials. The users
  // are checked before the path is looked up.
  for (const std::string target :
       {"/", "/metrics", "/-/healthy", "/-/ready", "/probe?target=plant", "/nothing"}) {
    SCOPED_TRACE(target);
    // No credentials, a wrong password, an unknown user with a password that is right for alice,
    // and an empty password sent by HEAD.
    for (const std::vector<std::string> &credentials : std::vector<std::vector<std::string>>{
             {}, {"-u", "alice:wrong"}, {"-u", "bob:secret"}, {"-I", "-u", "alice:"}}) {
      const Fetched denied = exporter.curl("http", target, credentials);
      EXPECT_EQ(denied.status, 401) << denied.reply;
      EXPECT_TRUE(denied.has("WWW-Authenticate: Basic realm=\"qx40-exporter\"\r\n"));
      EXPECT_TRUE(denied.has("X-Frame-Options: deny\r\n"));
    }
    const Fetched allowed = exporter.curl("http", target, {"-u", "alice:secret"});
    // With valid credentials each path gives its usual status, so the 404 shows that the request
    // got past the user check.
    EXPECT_EQ(allowed.status, target == "/nothing" ? 404 : 200) << allowed.reply;
    EXPECT_TRUE(allowed.has("X-Frame-Options: deny\r\n"));
  }
  // The reload is tried last, and first without credentials: it has to be refused before it is
  // carried out.
  EXPECT_EQ(exporter.curl("http", "/-/reload", {"-X", "POST"}).status, 401);
  EXPECT_EQ(exporter.curl("http", "/-/reload", {"-X", "POST", "-u", "alice:secret"}).status, 200);
}

TEST(ExporterWeb, TlsTwelveAtLeastByDefault) {
  const testsupport::TestCertificates certificates;
  const WebExporter exporter(certificates, kTls);
  // The client offers nothing above TLS 1.1, so the handshake itself fails. No HTTP status exists
  // then, and curl's exit status is what tells.
  EXPECT_NE(exporter.https("/-/healthy", {"--tlsv1.0", "--tls-max", "1.1"}).exitStatus, 0);
  // The two options set the lowest and the highest version, which pins the connection to exactly
  // 1.2. The next line sets only a lower bound, at 1.3.
  EXPECT_EQ(exporter.https("/-/healthy", {"--tlsv1.2", "--tls-max", "1.2"}).status, 200);
  EXPECT_EQ(exporter.https("/-/healthy", {"--tlsv1.3"}).status, 200);
  EXPECT_EQ(exporter.https("/probe?target=plant").status, 200);
  // Tests the status and not curl's exit, so a dropped connection and an error reply both count as
  // no service.
  EXPECT_NE(exporter.curl("http", "/-/healthy", {}).status, 200) << "no plain HTTP beside TLS";
}

TEST(ExporterWeb, ClientCertificatesWhenAskedFor) {
  const testsupport::TestCertificates certificates;
  const std::vector<std::string> signedByCa{"--cert", certificates.clientCert().string(), "--key",
                                            certificates.clientKey().string()};
  const std::vector<std::string> stranger{"--cert", certificates.strangerCert().string(), "--key",
                                          certificates.strangerKey().string()};
  // Two questions decide each row: must a certificate be given, and must a given one be signed by
  // the CA. With VerifyClientCertIfGiven a client without one is served, while a stranger's
  // certificate is refused.
  const struct {
    std::string type;
    bool none, signedOne, strangerOne; // answered with 200
  } cases[] = {
      {"RequireAndVerifyClientCert", false, true, false},
      {"VerifyClientCertIfGiven", true, true, false},
      {"RequireAnyClientCert", false, true, true},
      {"RequestClientCert", true, true, true},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.type);
    const WebExporter exporter(certificates, "tls_server_config: {cert_file: server.pem, "
                                             "key_file: server.key, client_ca_file: ca.pem, "
                                             "client_auth_type: " +
                                                 each.type + "}\n");
    // A refusal during the handshake leaves the status at 0, so comparing with 200 treats it like
    // any other refusal.
    EXPECT_EQ(exporter.https("/-/healthy").status == 200, each.none);
    EXPECT_EQ(exporter.https("/-/healthy", signedByCa).status == 200, each.signedOne);
    EXPECT_EQ(exporter.https("/-/healthy", stranger).status == 200, each.strangerOne);
  }
}

// New certificate files are used from the reload on; a reload that would turn TLS off, or a
// broken file, keeps what is in force and shows as a failed reload.
TEST(ExporterWeb, AReloadTakesReplacedCertificates) {
  testsupport::TestCertificates certificates;
  WebExporter exporter(certificates, kTls);
  // The renewal replaces the CA as well, so a copy has to be taken first. The fetch with the copy
  // below shows that it works beforehand; its failure after the reload is then due to the new
  // certificate.
  const std::string oldCa = certificates.dir() / "old-ca.pem";
  fs::copy_file(certificates.ca(), oldCa);
  EXPECT_EQ(exporter.curl("https", "/-/healthy", {"--cacert", oldCa}).status, 200);

  certificates.renewServer();
  exporter.process().reloadBySignal("web configuration reloaded");
  EXPECT_EQ(exporter.https("/-/healthy").status, 200) << "the new certificate";
  EXPECT_NE(exporter.curl("https", "/-/healthy", {"--cacert", oldCa}).exitStatus, 0);

  // Reloaded by request here: it answers once the outcome is in the metrics.
  exporter.writeWeb("basic_auth_users: {}\n");
  // Still sent over https: the new file has no TLS section, but the reload is refused and the
  // connection keeps its encryption.
  EXPECT_EQ(exporter.https("/-/reload", {"-X", "POST"}).status, 500);
  EXPECT_NE(exporter.process().standardError().find(
                "web configuration reload failed, keeping the previous one: " +
                (certificates.dir() / "web.yml").string() + ": turning TLS off takes a restart\n"),
            std::string::npos)
      << exporter.process().standardError();
  EXPECT_EQ(exporter.https("/-/healthy").status, 200);
  EXPECT_TRUE(exporter.https("/metrics").has("qx40_exporter_config_last_reload_successful 0\n"));

  exporter.writeWeb(kTls + "basic_auth_users: {alice: '" + std::string(kAliceHash) + "'}\n");
  // Sent without credentials, because no users are in force until this reload has succeeded. The
  // request for the metrics after it logs in as alice.
  EXPECT_EQ(exporter.https("/-/reload", {"-X", "POST"}).status, 200);
  const Fetched metrics = exporter.https("/metrics", {"-u", "alice:secret"});
  EXPECT_TRUE(metrics.has("qx40_exporter_config_last_reload_successful 1\n")) << metrics.reply;
  // The same process has gone through a signal, a refused reload and an accepted one, and must
  // still end with status 0.
  EXPECT_EQ(exporter.process().stop(), 0);
}

} // namespace
