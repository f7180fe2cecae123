#pragma once

#include "exporter/web_config.h"

#include <string>

struct gnutls_certificate_credentials_st;
struct gnutls_priority_st;

namespace exporter {

// The TLS side of a web configuration, its files read once, ready for new sessions: each new
// connection takes the settings in force when it opens, so a reload that read new certificate
// files is used from the next connection on.
class TlsSettings {
public:
  // Reads the certificate, key and client CA files; throws WebConfigError naming `file` (the
  // web configuration) and what is wrong.
  TlsSettings(const std::filesystem::path &file, const TlsServerConfig &config);
  ~TlsSettings();
  TlsSettings(const TlsSettings &) = delete;
  TlsSettings &operator=(const TlsSettings &) = delete;

  // Sets a new connection's session (a gnutls_session_t) up, before its handshake.
  void apply(void *session) const;

  // What libmicrohttpd wants at its start to serve TLS at all.
  const std::string &certificatePem() const { return certificate_; }
  const std::string &keyPem() const { return key_; }
  const std::string &priorities() const { return priorities_; }
  // The same files' contents and the same choices.
  bool sameAs(const TlsSettings &other) const;

private:
  std::string certificate_;
  std::string key_;
  std::string authorities_; // the client CA file's
  std::string priorities_;
  ClientAuth clientAuth_;
  gnutls_certificate_credentials_st *credentials_ = nullptr;
  gnutls_priority_st *priority_ = nullptr;
};

} // namespace exporter
