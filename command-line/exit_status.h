#pragma once

namespace command_line {

// Exit statuses as in sysexits.h, kept apart so that code without a command line can use them.
inline constexpr int kUsageError = 64;        // EX_USAGE
inline constexpr int kUnexpectedFailure = 70; // EX_SOFTWARE
inline constexpr int kOutputFailed = 74;      // EX_IOERR

} // namespace command_line
