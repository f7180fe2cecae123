#include "device/reply_fields.h"

#include "text/ascii_text.h"

#include <charconv>
#include <limits>

namespace device {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as an unsigned number in `base`; empty when anything else is in it. A number
// too large for 64 bits gives the largest value: no reply can be that long, so a length or a
// chunk that size is never complete.
std::optional<std::uint64_t> wholeNumber(std::string_view text, int base) {
  std::uint64_t value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || stop != end) {
    return std::nullopt;
  }
  if (error == std::errc::result_out_of_range) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return value;
}

} // namespace

bool isStatusLine(std::string_view line) {
  return text::equalsIgnoringCase(line.substr(0, 5), "HTTP/");
}

int statusCode(std::string_view statusLine) {
  const auto space = statusLine.find(' ');
  if (space == std::string_view::npos) {
    return 0;
  }
  std::string_view field = statusLine.substr(space + 1);
  field = field.substr(0, field.find(' '));
  const auto code = wholeNumber(field, 10);
  return code && *code <= std::numeric_limits<int>::max() ? static_cast<int>(*code) : 0;
}

bool continuesHeader(std::string_view line) {
  return !line.empty() && std::string_view(" \t\":=").find(line.front()) != std::string_view::npos;
}

std::optional<std::uint64_t> chunkSize(std::string_view line) {
  return wholeNumber(trimmed(line.substr(0, line.find_first_of(" ;"))), 16);
}

void BodyFraming::take(std::string_view header) {
  const auto colon = header.find(':');
  if (colon == std::string_view::npos) {
    return;
  }
  const std::string_view name = header.substr(0, colon);
  const std::string_view value = trimmed(header.substr(colon + 1));
  if (text::equalsIgnoringCase(name, "Content-Length")) {
    if (const auto number = wholeNumber(value, 10)) {
      length = number;
    }
  } else if (text::equalsIgnoringCase(name, "Transfer-Encoding") &&
             text::containsIgnoringCase(value, "chunked")) {
    chunked = true;
  }
}

} // namespace device
