#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace device {

// "HTTP/" at the start, in any case.
bool isStatusLine(std::string_view line);

// The number in the second space-separated field; 0 when that field is not a number.
int statusCode(std::string_view statusLine);

// A header line that starts with a space, a tab, '"', ':' or '=' continues the previous one.
bool continuesHeader(std::string_view line);

// The size at the start of a chunk-size line: the text before its first space or ';', trimmed,
// as hexadecimal. Empty when it holds no hexadecimal number.
std::optional<std::uint64_t> chunkSize(std::string_view line);

// How the body is delimited, from the headers seen so far.
struct BodyFraming {
  // From a Content-Length that is a decimal number; any other value (a sign, a unit) counts as
  // no length, so the body runs until the connection ends.
  std::optional<std::uint64_t> length;
  bool chunked = false; // a Transfer-Encoding naming "chunked" beats a length

  void take(std::string_view header);
};

} // namespace device
