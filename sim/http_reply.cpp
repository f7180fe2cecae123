#include "sim/http_reply.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sim {
namespace {

constexpr std::size_t kChunkCount = 4;

std::string hex(std::size_t number) {
  char text[2 * sizeof number + 1];
  std::snprintf(text, sizeof text, "%zx", number);
  return text;
}

std::string chunked(std::string_view body, std::string_view end) {
  const auto chunkSize = std::max<std::size_t>(1, (body.size() + kChunkCount - 1) / kChunkCount);
  std::string framed;
  for (std::size_t at = 0; at < body.size(); at += chunkSize) {
    const auto piece = body.substr(at, chunkSize);
    framed += hex(piece.size());
    framed += end;
    framed += piece;
    framed += end;
  }
  framed += "0";
  framed += end;
  framed += end;
  return framed;
}

std::vector<std::string> headLines(const Page &page, const ReplyStyle &style) {
  // Chunked coding and persistent connections exist only from HTTP/1.1 on.
  const bool http11 = style.keepOpen || style.body == BodyMode::chunked;
  std::vector<std::string> lines{
      std::string(http11 ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(page.status) + " " +
          std::string(page.reason),
      "Server: QX-40",
      "Content-Type: " + std::string(page.contentType),
      style.keepOpen ? "Connection: keep-alive" : "Connection: close",
  };
  switch (style.body) {
  case BodyMode::length:
    lines.push_back("Content-Length: " + std::to_string(page.body.size()));
    break;
  case BodyMode::chunked:
    lines.emplace_back("Transfer-Encoding: chunked");
    break;
  case BodyMode::close:
    break;
  }
  lines.emplace_back();
  return lines;
}

} // namespace

ComposedReply composeReply(const Page &page, const ReplyStyle &style) {
  if (!style.statusLine) {
    return {page.body, 0};
  }
  ComposedReply reply{joinLines(headLines(page, style), style.lineEnd), 0};
  reply.headSize = reply.bytes.size();
  reply.bytes +=
      style.body == BodyMode::chunked ? chunked(page.body, lineEndText(style.lineEnd)) : page.body;
  return reply;
}

} // namespace sim
