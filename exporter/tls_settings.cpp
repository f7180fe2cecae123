/*
 * Builds a server's GnuTLS credentials and priorities once, then attaches them to each session.
 * The constructor reads the files into strings, makes the GnuTLS objects from them, and throws
 * WebConfigError when a step fails. apply() sets the finished objects on a session, and sameAs()
 * compares the kept strings. Client certificates are verified in one of two ways: by
 * verifyIfGiven, hung on the credentials, or by GnuTLS's own check, set per session.
 */
#include "exporter/tls_settings.h"

#include "module-config/small_file.h"

#include <gnutls/gnutls.h>

namespace exporter {
namespace {

namespace fs = std::filesystem;

// The whole file, or the reason it cannot be read.
std::string readFile(const fs::path &file, std::string_view key, const fs::path &config) {
  constexpr std::size_t kLargestFile = 1024 * 1024; // far more than any chain of certificates
  module_config::SmallFile read = module_config::readSmallFile(file, kLargestFile);
  if (!read.bytes) {
    throw WebConfigError(config.string() + ": tls_server_config: " + std::string(key) + " " +
                         file.string() + " cannot be read: " + read.problem);
  }
  return std::move(*read.bytes);
}

// Borrows the text without copying it, so the string must outlive the datum. The const_cast is
// there only to fit GnuTLS's type.
gnutls_datum_t datum(const std::string &text) {
  return {reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())),
          static_cast<unsigned>(text.size())};
}

std::string_view versionName(TlsVersion version) {
  switch (version) {
  case TlsVersion::tls10:
    return "+VERS-TLS1.0";
  case TlsVersion::tls11:
    return "+VERS-TLS1.1";
  case TlsVersion::tls12:
    return "+VERS-TLS1.2";
  case TlsVersion::tls13:
    break;
  }
  return "+VERS-TLS1.3";
}

// GnuTLS's defaults, with the versions from min_version to max_version only.
std::string prioritiesFor(const TlsServerConfig &config) {
  // -VERS-ALL clears the versions and the loop adds back those in the range, so TlsVersion must
  // number them consecutively. From tls12 to tls13 this gives
  // NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3.
  std::string priorities = "NORMAL:-VERS-ALL";
  for (int version = static_cast<int>(config.minVersion);
       version <= static_cast<int>(config.maxVersion); ++version) {
    priorities += ':';
    priorities += versionName(static_cast<TlsVersion>(version));
  }
  return priorities;
}

// VerifyClientCertIfGiven: a certificate that comes must verify, none may come. GnuTLS's own
// verification (gnutls_session_set_verify_cert) would refuse a client without one.
int verifyIfGiven(gnutls_session_t session) {
  unsigned count = 0;
  if (gnutls_certificate_get_peers(session, &count) == nullptr || count == 0) {
    return 0;
  }
  unsigned status = 0;
  // The return value tells whether the verification could run, and `status` what it found, so both
  // must be zero for the certificate to pass.
  if (gnutls_certificate_verify_peers2(session, &status) < 0 || status != 0) {
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  return 0;
}

} // namespace

TlsSettings::TlsSettings(const fs::path &file, const TlsServerConfig &config)
    : certificate_(readFile(config.certFile, "cert_file", file)),
      key_(readFile(config.keyFile, "key_file", file)),
      authorities_(config.clientCaFile.empty()
                       ? std::string()
                       : readFile(config.clientCaFile, "client_ca_file", file)),
      priorities_(prioritiesFor(config)), clientAuth_(config.clientAuth) {
  // A destructor does not run when its constructor throws, so whatever was allocated by then is
  // freed here; a handle that is still null was not reached.
  const auto fail = [&](std::string_view what, int code) {
    if (credentials_ != nullptr) {
      gnutls_certificate_free_credentials(credentials_);
    }
    if (priority_ != nullptr) {
      gnutls_priority_deinit(priority_);
    }
    throw WebConfigError(file.string() + ": tls_server_config: " + std::string(what) + ": " +
                         gnutls_strerror(code));
  };
  if (const int code = gnutls_certificate_allocate_credentials(&credentials_); code < 0) {
    fail("no TLS credentials", code);
  }
  const gnutls_datum_t certificate = datum(certificate_);
  const gnutls_datum_t key = datum(key_);
  if (const int code = gnutls_certificate_set_x509_key_mem2(credentials_, &certificate, &key,
                                                            GNUTLS_X509_FMT_PEM, nullptr, 0);
      code < 0) {
    fail("cert_file " + config.certFile.string() + " and key_file " + config.keyFile.string() +
             " are not a PEM certificate and its key",
         code);
  }
  if (!config.clientCaFile.empty()) {
    const gnutls_datum_t trusted = datum(authorities_);
    const int count =
        gnutls_certificate_set_x509_trust_mem(credentials_, &trusted, GNUTLS_X509_FMT_PEM);
    // The result is the number of certificates read. Zero is not an error code, so one is supplied
    // for the message.
    if (count <= 0) {
      fail("client_ca_file " + config.clientCaFile.string() + " holds no PEM certificate",
           count < 0 ? count : GNUTLS_E_NO_CERTIFICATE_FOUND);
    }
  }
  // Only this mode uses the callback; requireAndVerify gets its verification in apply().
  if (clientAuth_ == ClientAuth::verifyIfGiven) {
    gnutls_certificate_set_verify_function(credentials_, &verifyIfGiven);
  }
  if (const int code = gnutls_priority_init(&priority_, priorities_.c_str(), nullptr); code < 0) {
    fail("min_version and max_version", code);
  }
}

// Compares contents, not paths, so a certificate replaced under the same file name makes a
// difference.
bool TlsSettings::sameAs(const TlsSettings &other) const {
  return certificate_ == other.certificate_ && key_ == other.key_ &&
         authorities_ == other.authorities_ && priorities_ == other.priorities_ &&
         clientAuth_ == other.clientAuth_;
}

TlsSettings::~TlsSettings() {
  gnutls_priority_deinit(priority_);
  gnutls_certificate_free_credentials(credentials_);
}

// The session refers to the credentials without copying them, so this object must outlive each
// session it is applied to.
void TlsSettings::apply(void *session) const {
  auto *tls = static_cast<gnutls_session_t>(session);
  gnutls_priority_set(tls, priority_);
  gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, credentials_);
  // requireAny demands a certificate but sets no verification, and requireAndVerify does both.
  // With none the client is not asked; in the remaining modes it is asked but may come without
  // one.
  const bool required =
      clientAuth_ == ClientAuth::requireAny || clientAuth_ == ClientAuth::requireAndVerify;
  const bool verified = clientAuth_ == ClientAuth::requireAndVerify;
  gnutls_certificate_server_set_request(tls, required ? GNUTLS_CERT_REQUIRE
                                             : clientAuth_ == ClientAuth::none
                                                 ? GNUTLS_CERT_IGNORE
                                                 : GNUTLS_CERT_REQUEST);
  // The null host name means that the certificate is verified without comparing a name.
  if (verified) {
    gnutls_session_set_verify_cert(tls, nullptr, 0);
  }
}

} // namespace exporter
