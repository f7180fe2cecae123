// qx40-read: the monitor's reading of the module, for scripts.
#include "command-line/command_line.h"
#include "read/password_input.h"
#include "read/read_command.h"
#include "read/read_options.h"

#include <exception>
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
  // The readings go out byte for byte, as on every other system: CSV records end in CR LF
  // already, and a text-mode stream would make that CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  try {
    reader::ReadOptions options;
    if (const auto status = reader::readReadOptions(argc, argv, options, std::cout, std::cerr)) {
      return *status;
    }
    const auto password = reader::modulePassword(options.passwordFromStdin, std::cin);
    if (!password) {
      return command_line::usageError(
          "qx40-read",
          options.passwordFromStdin ? "standard input held no password line"
                                    : "no password: set QX40_PASSWORD or use --password-stdin",
          std::cerr);
    }
    return reader::readModule(options, *password, std::cout, std::cerr);
  } catch (const std::exception &error) {
    std::cerr << "qx40-read: " << error.what() << '\n';
    return reader::kUnexpectedFailure;
  }
}
