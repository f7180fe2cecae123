/*
 * Turns a byte stream into the body lines of one HTTP reply. readReplyLines handles the status
 * line and headers, then hands the same ReplyBytes to byChunks, byLength or untilClose, so each
 * continues where the header reading stopped. An empty optional means failure, while an empty list
 * is a complete reply without a body.
 */
#include "device/reply_reader.h"

#include "device/reply_bytes.h"
#include "device/reply_fields.h"

#include <limits>
#include <string>
#include <utility>

namespace device {
namespace {

using LineEnd = ReplyBytes::LineEnd;
using Body = std::optional<ReplyLines>;

// Reads the next line that is not empty; stops early at the end of the data.
LineEnd readFilledLine(ReplyBytes &bytes, std::string &line) {
  LineEnd end = bytes.readLine(line);
  while (end == LineEnd::terminator && line.empty()) {
    end = bytes.readLine(line);
  }
  return end;
}

// Only a timeout fails here: with no length announced, any other end of the stream counts as the
// end of the body.
Body untilClose(ReplyBytes &bytes, LineSplitter &body) {
  while (bytes.appendRaw(body, std::numeric_limits<std::uint64_t>::max()) != 0) {
  }
  if (bytes.endStatus() == ReadStatus::timeout) {
    return std::nullopt;
  }
  return body.finish();
}

bool appendExactly(ReplyBytes &bytes, LineSplitter &body, std::uint64_t count) {
  while (count != 0) {
    const std::size_t got = bytes.appendRaw(body, count);
    if (got == 0) {
      return false;
    }
    count -= got;
  }
  return true;
}

Body byLength(ReplyBytes &bytes, std::uint64_t length) {
  LineSplitter body;
  if (!appendExactly(bytes, body, length)) {
    return std::nullopt;
  }
  return body.finish();
}

Body byChunks(ReplyBytes &bytes) {
  LineSplitter body;
  std::string line;
  for (;;) {
    // The CR LF that closes the previous chunk's data reads as an empty line, which readFilledLine
    // skips to reach the next size.
    const LineEnd end = readFilledLine(bytes, line);
    if (end == LineEnd::stalled || line.empty()) {
      return std::nullopt;
    }
    const auto size = chunkSize(line);
    if (!size || *size == 0) {
      return body.finish();
    }
    if (!appendExactly(bytes, body, *size)) {
      return std::nullopt;
    }
  }
}

} // namespace

Body readReplyLines(ByteSource &source) {
  ReplyBytes bytes(source);
  std::string line;
  int code = 0;
  do {
    const LineEnd end = readFilledLine(bytes, line);
    if (end == LineEnd::stalled || line.empty()) {
      return std::nullopt;
    }
    if (!isStatusLine(line)) {
      // No status line and no headers: everything, this line first, is body until the end.
      line += "\r\n";
      LineSplitter body;
      body.append(line);
      return untilClose(bytes, body);
    }
    if (end != LineEnd::terminator) {
      return std::nullopt;
    }
    code = statusCode(line);
  } while (code == 100);

  BodyFraming framing;
  std::string header;
  for (;;) {
    if (bytes.readLine(line) != LineEnd::terminator) {
      return std::nullopt;
    }
    // A header is handed to framing only once the next line proves not to continue it, so folded
    // lines arrive joined by one blank. On the first pass header is still empty, and nothing can
    // be continued.
    if (!header.empty() && continuesHeader(line)) {
      line.erase(0, line.find_first_not_of(" \t"));
      header += ' ';
      header += line;
      continue;
    }
    framing.take(header);
    if (line.empty()) {
      break;
    }
    header = std::move(line);
  }

  // Decided before the framing, because a 304 may announce the length of a body it does not carry.
  if (code == 204 || code == 304) {
    return ReplyLines();
  }
  if (framing.chunked) {
    return byChunks(bytes);
  }
  if (framing.length) {
    return byLength(bytes, *framing.length);
  }
  LineSplitter body;
  return untilClose(bytes, body);
}

} // namespace device
