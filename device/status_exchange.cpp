/*
 * Carries out one status request from URL to body lines. Both member overloads lead to exchange,
 * which splits the URL, connects, sends, and lets readReplyLines pull the reply from the socket.
 * The io_context outlives the calls, while each call has its own connection.
 */
#include "device/status_exchange.h"

#include "device/reply_reader.h"
#include "device/request.h"
#include "device/socket_source.h"
#include "device/url_parts.h"

#include <system_error>
#include <utility>

namespace device {

StatusExchange::StatusExchange(std::chrono::milliseconds dataWait) : dataWait_(dataWait) {}

bool StatusExchange::getStatusDocument(const std::string &url, ReplyLines &lines) {
  return exchange(url, lines, std::nullopt);
}

bool StatusExchange::getStatusDocument(const std::string &url, ReplyLines &lines,
                                       std::chrono::steady_clock::time_point deadline) {
  return exchange(url, lines, deadline);
}

bool StatusExchange::exchange(const std::string &url, ReplyLines &lines,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  const UrlParts parts = splitUrl(url);
  if (!fitsRequestLine(parts)) {
    return false;
  }
  // Declared outside the try block so that the result outlives the connection, which is already
  // destroyed when the caller's list is replaced.
  std::optional<ReplyLines> received;
  try {
    SocketSource connection(io_, {dataWait_, deadline});
    if (!connection.connect(parts.host, parts.port) || !connection.send(composeRequest(parts))) {
      return false;
    }
    received = readReplyLines(connection);
    // Only a complete reply gets the orderly close; after a failure the destructor closes the
    // socket.
    if (received) {
      connection.finish();
    }
  } catch (const std::system_error &) {
    // The system refused a resource (a descriptor): no exchange took place.
    return false;
  }
  if (!received) {
    return false;
  }
  lines = std::move(*received);
  return true;
}

bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait) {
  // The optional lets construction alone stand inside the try block, while the object stays usable
  // after it.
  std::optional<StatusExchange> exchange;
  try {
    exchange.emplace(dataWait);
  } catch (const std::system_error &) {
    // The system refused an event queue: no exchange took place.
    return false;
  }
  return exchange->getStatusDocument(url, lines);
}

} // namespace device
