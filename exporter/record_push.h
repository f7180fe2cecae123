#pragma once

#include <cstddef>

namespace exporter {

// How a TLS connection's records reach its socket. libmicrohttpd sends a reply's head and its
// body as two records, two sends; the head goes with MSG_MORE when its body is known to follow
// at once, so that both leave as one TCP segment as in plain HTTP: a segment fewer per probe,
// towards a probe over TLS costing at most a tenth more CPU than one over plain HTTP.
//
// Nothing is held back here: each record is handed to the kernel as it comes, and the kernel
// sends what MSG_MORE kept at the next send without it, at the latest when the body goes.

// Called on a connection's thread as its reply is queued: the next record that thread pushes
// is that reply's head, and `bodyBytes` follow right after it (0: nothing follows).
void expectBodyAfterHead(std::size_t bodyBytes) noexcept;

// Installs the push on a new session (a gnutls_session_t).
void pushRecordsWithMore(void *session) noexcept;

} // namespace exporter
