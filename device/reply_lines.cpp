#include "device/reply_lines.h"

#include <algorithm>
#include <cstring>

namespace device {
namespace {

// The next CR and the next LF, each found with memchr and kept until the scan passes it, so a
// body that uses only one of them is still read once and not once per line.
class LineBreaks {
public:
  explicit LineBreaks(std::string_view text)
      : text_(text), cr_(find('\r', 0)), lf_(find('\n', 0)) {}

  // Position of the first CR or LF at or after `at`; the text's size when there is none.
  std::size_t from(std::size_t at) {
    if (cr_ < at) {
      cr_ = find('\r', at);
    }
    if (lf_ < at) {
      lf_ = find('\n', at);
    }
    return std::min(cr_, lf_);
  }

private:
  std::size_t find(char c, std::size_t at) const {
    // An empty view may have no data at all, and memchr must not see a null pointer.
    if (at >= text_.size()) {
      return text_.size();
    }
    const void *hit = std::memchr(text_.data() + at, c, text_.size() - at);
    return hit == nullptr ? text_.size()
                          : static_cast<std::size_t>(static_cast<const char *>(hit) - text_.data());
  }

  std::string_view text_;
  std::size_t cr_;
  std::size_t lf_;
};

// How many lines bodyLines makes, counted in one plain pass the compiler can vectorise, so the
// list is allocated once at its final size: every break but the LF of a CR LF ends a line.
std::size_t lineCount(std::string_view body) {
  if (body.empty()) {
    return 0;
  }
  // Bitwise, not logical, operators: no branch, so the loop vectorises.
  std::size_t breaks = 0;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const unsigned cr = body[i] == '\r';
    breaks += cr + unsigned{body[i] == '\n'} - (cr & unsigned{body[i + 1] == '\n'});
  }
  // The last byte ends a line whether or not it is a break.
  return breaks + 1;
}

} // namespace

ReplyLines bodyLines(std::string_view body) {
  ReplyLines lines;
  lines.reserve(lineCount(body));
  LineBreaks breaks(body);
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t end = breaks.from(start);
    lines.emplace_back(body.substr(start, end - start));
    const bool pair = end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n';
    start = end + (pair ? 2 : 1);
  }
  return lines;
}

std::string replyText(const ReplyLines &lines) {
  std::size_t size = 0;
  for (const auto &line : lines) {
    size += line.size() + 2;
  }
  // Sized once and written in place: appending piece by piece costs more than the copying.
  std::string text(size, '\0');
  char *out = text.data();
  for (const auto &line : lines) {
    out = std::copy(line.begin(), line.end(), out);
    *out++ = '\r';
    *out++ = '\n';
  }
  return text;
}

} // namespace device
