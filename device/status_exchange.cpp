#include "device/status_exchange.h"

#include "device/reply_reader.h"
#include "device/request.h"
#include "device/socket_source.h"
#include "device/url_parts.h"

#include <optional>
#include <system_error>
#include <utility>

namespace device {
namespace {

std::optional<ByteBuffer> fetchBody(const UrlParts &parts, std::chrono::milliseconds dataWait) {
  if (!fitsRequestLine(parts)) {
    return std::nullopt;
  }
  SocketSource connection(dataWait);
  if (!connection.connect(parts.host, parts.port) || !connection.send(composeRequest(parts))) {
    return std::nullopt;
  }
  auto body = readReplyBody(connection);
  if (body) {
    connection.finish();
  }
  return body;
}

} // namespace

bool getStatusDocument(const std::string &url, ReplyLines &lines,
                       std::chrono::milliseconds dataWait) {
  std::optional<ByteBuffer> body;
  try {
    body = fetchBody(splitUrl(url), dataWait);
  } catch (const std::system_error &) {
    // The system refused a resource (an event queue, a descriptor): no exchange took place.
    return false;
  }
  if (!body) {
    return false;
  }
  lines = bodyLines(std::move(*body));
  return true;
}

} // namespace device
