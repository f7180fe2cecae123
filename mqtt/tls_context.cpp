/*
 * Builds the OpenSSL client context for the broker connection and turns failures into one-line
 * reasons. The constructor loads the authorities, the key and the certificate, fixes the host the
 * broker must prove to be, and installs verify as the callback. During a handshake that callback
 * finds its TlsContext through the context's app data and stores a reason under the mutex, which
 * takeRefusal hands out and clears. handshakeRefusal covers the other direction, where the
 * broker's alert is known only from an error line.
 */
#include "mqtt/tls_context.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace mqtt {
namespace {

bool isIpAddress(const std::string &host) {
  // The 16 bytes of an in6_addr also hold the 4 of an IPv4 address, so one buffer serves both
  // attempts; the parsed bytes are dropped and only the result counts.
  unsigned char address[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// An encrypted key is refused rather than asked for on a terminal that a service has not.
int noPassphrase(char *, int, int, void *) {
  return 0;
}

} // namespace

TlsContext::TlsContext(const BrokerSettings &settings)
    : host_(settings.host),
      authorities_(settings.caFile.empty() ? "the system's authorities"
                                           : "the authorities of ca_file " + settings.caFile) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) {
    throw std::runtime_error("cannot make a TLS context");
  }
  try {
    // verify is static and is given no object, so the address of this one travels in the context.
    // The object must therefore stay where it is and outlive every handshake made with the
    // context.
    SSL_CTX_set_app_data(context_, this);
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_default_passwd_cb(context_, noPassphrase);
    if (settings.caFile.empty()) {
      SSL_CTX_set_default_verify_paths(context_);
    } else if (SSL_CTX_load_verify_locations(context_, settings.caFile.c_str(), nullptr) != 1) {
      throw TlsFileError("ca_file " + settings.caFile + " holds no certificate");
    }
    if (!settings.certFile.empty()) {
      // The key first: a certificate loaded first would make a key that does not match it
      // look like no key at all.
      if (SSL_CTX_use_PrivateKey_file(context_, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw TlsFileError("key_file " + settings.keyFile +
                           " holds no private key without a passphrase");
      }
      if (SSL_CTX_use_certificate_chain_file(context_, settings.certFile.c_str()) != 1) {
        throw TlsFileError("cert_file " + settings.certFile + " holds no certificate");
      }
      if (SSL_CTX_check_private_key(context_) != 1) {
        throw TlsFileError("cert_file " + settings.certFile + " does not match key_file " +
                           settings.keyFile);
      }
    }
    // Sessions made from the context inherit these parameters, so a wrong name reaches verify as
    // an error code just as a bad signature does.
    X509_VERIFY_PARAM *check = SSL_CTX_get0_param(context_);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A literal address is compared with the address entries of the certificate, a host name with
    // its DNS names; one passed to the other's check would not match.
    const int named = isIpAddress(host_) ? X509_VERIFY_PARAM_set1_ip_asc(check, host_.c_str())
                                         : X509_VERIFY_PARAM_set1_host(check, host_.c_str(), 0);
    if (named != 1) {
      throw std::runtime_error("cannot check the broker's certificate for " + host_);
    }
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, verify);
  } catch (...) {
    // No destructor runs for an object whose constructor threw, so the context has to be freed
    // here.
    SSL_CTX_free(context_);
    throw;
  }
}

TlsContext::~TlsContext() {
  SSL_CTX_free(context_);
}

std::string TlsContext::takeRefusal() {
  const std::lock_guard lock(mutex_);
  // The empty string left behind is what lets verify record the first failure of the next
  // handshake.
  return std::exchange(refusal_, {});
}

int TlsContext::verify(int ok, X509_STORE_CTX *store) {
  if (ok == 1) {
    return ok;
  }
  const auto *ssl = static_cast<const SSL *>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto &self = *static_cast<TlsContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  const int error = X509_STORE_CTX_get_error(store);
  std::string why;
  switch (error) {
  case X509_V_ERR_HOSTNAME_MISMATCH:
  case X509_V_ERR_IP_ADDRESS_MISMATCH:
    why = "the broker's certificate does not name " + self.host_;
    break;
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
  case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
  case X509_V_ERR_CERT_UNTRUSTED:
    why = "the broker's certificate is signed by none of " + self.authorities_;
    break;
  case X509_V_ERR_CERT_HAS_EXPIRED:
    why = "the broker's certificate has expired";
    break;
  case X509_V_ERR_CERT_NOT_YET_VALID:
    why = "the broker's certificate is not valid yet";
    break;
  default:
    why = std::string("the broker's certificate was refused: ") +
          X509_verify_cert_error_string(error);
  }
  const std::lock_guard lock(self.mutex_);
  if (self.refusal_.empty()) { // the first check that failed; the others follow from it
    self.refusal_ = std::move(why);
  }
  // ok is 0 here, and handing it back ends the handshake; returning 1 would accept the certificate
  // in spite of the recorded reason.
  return ok;
}

std::string handshakeRefusal(const std::string &errorLine, bool clientCertificateGiven) {
  // A plain handshake failure has many causes, so it is read as a missing client certificate only
  // when none was given.
  if (errorLine.find("alert certificate required") != std::string::npos ||
      (!clientCertificateGiven && errorLine.find("alert handshake failure") != std::string::npos)) {
    return "the broker requires a client certificate (cert_file and key_file)";
  }
  for (const char *refused : {"alert bad certificate", "alert unknown ca",
                              "alert certificate unknown", "alert certificate expired"}) {
    if (clientCertificateGiven && errorLine.find(refused) != std::string::npos) {
      return "the broker refused the client certificate of cert_file";
    }
  }
  return {};
}

} // namespace mqtt
