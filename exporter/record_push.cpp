#include "exporter/record_push.h"

#include <cstdint>
#include <gnutls/gnutls.h>
#include <sys/socket.h>

namespace exporter {
namespace {

// Each connection has a thread of its own that both queues its replies and sends them, so the
// reply being sent is this thread's.
thread_local std::size_t bodyAfterHead = 0;

ssize_t push(gnutls_transport_ptr_t transport, const giovec_t *pieces, int count) {
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    bytes += pieces[i].iov_len;
  }
  // A record as large as the body may hold head and body both: nothing follows it then.
  const bool more = bodyAfterHead != 0 && bytes < bodyAfterHead;
  bodyAfterHead = 0;
  msghdr message{};
  message.msg_iov = const_cast<giovec_t *>(pieces);
  message.msg_iovlen = static_cast<std::size_t>(count);
  // libmicrohttpd hands GnuTLS the socket itself as the transport.
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(transport));
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
}

} // namespace

void expectBodyAfterHead(std::size_t bodyBytes) noexcept {
  bodyAfterHead = bodyBytes;
}

void pushRecordsWithMore(void *session) noexcept {
  gnutls_transport_set_vec_push_function(static_cast<gnutls_session_t>(session), &push);
}

} // namespace exporter
