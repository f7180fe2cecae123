// qx40-read: the monitor's reading of the module, for scripts.
#include "password_input.h"
#include "qx40_version.h"
#include "read_command.h"
#include "read_options.h"

#include <exception>
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int usageError(const std::string &message) {
  std::cerr << "qx40-read: " << message << "\n\n" << reader::readUsage();
  return reader::kUsageError;
}

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  // The readings go out byte for byte, as on every other system: CSV records end in CR LF
  // already, and a text-mode stream would make that CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  try {
    reader::ReadOptions options;
    try {
      options = reader::parseReadOptions({argv + 1, argv + argc});
    } catch (const reader::UsageError &error) {
      return usageError(error.what());
    }
    if (options.showHelp || options.showVersion) {
      if (options.showHelp) {
        std::cout << reader::readUsage();
      } else {
        std::cout << "qx40-read " << qx40::kVersion << '\n';
      }
      return std::cout.flush() ? 0 : reader::kOutputFailed;
    }
    const auto password = reader::modulePassword(options.passwordFromStdin, std::cin);
    if (!password) {
      return usageError(options.passwordFromStdin
                            ? "standard input held no password line"
                            : "no password: set QX40_PASSWORD or use --password-stdin");
    }
    return reader::readModule(options, *password, std::cout, std::cerr);
  } catch (const std::exception &error) {
    std::cerr << "qx40-read: " << error.what() << '\n';
    return reader::kUnexpectedFailure;
  }
}
