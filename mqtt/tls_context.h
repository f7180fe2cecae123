#pragma once

#include "mqtt/bridge_config.h"

#include <mutex>
#include <stdexcept>
#include <string>

struct ssl_ctx_st;
struct x509_store_ctx_st;

namespace mqtt {

// A TLS file that cannot serve: one line naming the key and the file.
struct TlsFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The session's TLS context, made by the bridge rather than by libmosquitto, so that it is the
// same for every connection (libmosquitto refuses to reconnect with the system's authorities and
// a context of its own) and says which check refused the broker's certificate.
class TlsContext {
public:
  // The authorities of ca_file (the system's without it), the client certificate and its key;
  // the broker's certificate must name its host. Throws TlsFileError.
  explicit TlsContext(const BrokerSettings &settings);
  ~TlsContext();
  TlsContext(const TlsContext &) = delete;
  TlsContext &operator=(const TlsContext &) = delete;

  ssl_ctx_st *native() const { return context_; }
  // Why the broker's certificate was refused since the last call, empty when it was not.
  std::string takeRefusal();

private:
  static int verify(int ok, x509_store_ctx_st *store);

  const std::string host_;
  const std::string authorities_; // as said in a refusal
  ssl_ctx_st *context_ = nullptr;
  std::mutex mutex_;
  std::string refusal_;
};

// Why a failed TLS session ended, from OpenSSL's error line as libmosquitto logs it: the broker
// wants a client certificate, or refused the one given; empty for anything else.
std::string handshakeRefusal(const std::string &errorLine, bool clientCertificateGiven);

} // namespace mqtt
