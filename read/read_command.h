#pragma once

#include "command-line/exit_status.h"
#include "read/read_options.h"

#include <iosfwd>
#include <string>

namespace reader {

// The exit statuses; 64, 70 and 74 those of every command line here.
enum ExitStatus : int {
  kReadingsPrinted = 0,
  kExchangeFailed = 1,
  kPasswordRefused = 2,
  kReplyUnrecognised = 3,
  kUsageError = command_line::kUsageError,
  kUnexpectedFailure = command_line::kUnexpectedFailure,
  kOutputFailed = command_line::kOutputFailed,
};

// One exchange with the module and the window's judgement of it: the readings on `out` in the
// chosen format, or the window's status text (or what the reply lacked) on `err`.
ExitStatus readModule(const ReadOptions &options, const std::string &password, std::ostream &out,
                      std::ostream &err);

} // namespace reader
