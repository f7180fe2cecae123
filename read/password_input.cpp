#include "read/password_input.h"

#include <cstdlib>
#include <istream>

namespace reader {

std::optional<std::string> modulePassword(bool fromStdin, std::istream &in) {
  if (!fromStdin) {
    const char *variable = std::getenv("QX40_PASSWORD");
    if (variable == nullptr) {
      return std::nullopt;
    }
    return std::string(variable);
  }
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  // A password file written on Windows ends its line with CR LF.
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

} // namespace reader
