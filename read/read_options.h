#pragma once

#include "device/status_exchange.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace reader {

enum class OutputFormat { table, csv, json };

struct ReadOptions {
  OutputFormat format = OutputFormat::table;
  std::chrono::milliseconds dataWait = device::kDataWait; // the window's, for each wait
  bool passwordFromStdin = false;
  std::string address;
  std::string port = "9696"; // the window's default
};

// Reads the command line into `options`. Returns the status to exit with when the program ends
// here: after --help or --version on `out`, or a usage error on `err`.
std::optional<int> readReadOptions(int argc, const char *const *argv, ReadOptions &options,
                                   std::ostream &out, std::ostream &err);

// The --help text, which the manual page follows.
std::string readUsage();

} // namespace reader
