/*
 * Follows a child process through the file it writes, which is read again from its start on every
 * call, so no position is kept between calls. The bytes go through consoleText into completeLines;
 * waitForLine polls those lines until one is accepted, and portOfReadyLine can then take the port
 * out of such a line.
 */
#include "child_output.h"

#include "waits.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string fileBytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string consoleText(std::string text) {
  // Once the CR is erased, crlf is the index of the LF, so the search resumes there; a CR with no
  // LF after it stays.
  for (auto crlf = text.find("\r\n"); crlf != std::string::npos; crlf = text.find("\r\n", crlf)) {
    text.erase(crlf, 1);
  }
  return text;
}

std::vector<std::string> completeLines(const std::filesystem::path &file) {
  const std::string text = consoleText(fileBytes(file));
  std::vector<std::string> lines;
  // Text after the last LF is left out, as the child may still be writing it: "a\nb" gives only
  // "a".
  for (auto start = std::size_t{0}, end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> waitForLine(ChildProcess &child, const std::filesystem::path &file,
                                     std::string_view program,
                                     const std::function<bool(std::string_view)> &wanted,
                                     std::size_t from) {
  const auto giveUp = std::chrono::steady_clock::now() + kProcessWait;
  for (;;) {
    // Whether it ended is asked first, so that a line written just before the end is read.
    const bool ended = !child.running();
    auto lines = completeLines(file);
    if (lines.size() > from) {
      const auto found =
          std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), wanted);
      if (found != lines.end()) {
        // With later lines dropped, the size of the result can serve as the next call's from.
        lines.erase(found + 1, lines.end());
        return lines;
      }
    }
    if (ended || std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error(
          std::string(program) + (ended ? " ended before writing" : " did not write in time") +
          " the line awaited; it wrote '" + consoleText(fileBytes(file)) + "'");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

unsigned short portOfReadyLine(std::string_view line, std::string_view prefix) {
  // With no space after the address, the count wraps to a huge number and substr stops at the
  // line's end.
  const std::string_view address =
      line.starts_with(prefix)
          ? line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size())
          : std::string_view();
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    throw std::runtime_error("unexpected ready line '" + std::string(line) + "'");
  }
  const std::string_view digits = address.substr(colon + 1);
  unsigned short port = 0;
  // No digits, a value above 65535 or anything after the number is refused.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw std::runtime_error("unexpected ready line '" + std::string(line) + "'");
  }
  return port;
}

} // namespace testsupport
