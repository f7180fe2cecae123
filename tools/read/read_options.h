#pragma once

#include "device/status_exchange.h"

#include <chrono>
#include <span>
#include <stdexcept>
#include <string>

namespace reader {

enum class OutputFormat { table, csv, json };

struct ReadOptions {
  bool showHelp = false;
  bool showVersion = false;
  OutputFormat format = OutputFormat::table;
  std::chrono::milliseconds dataWait = device::kDataWait; // the window's, for each wait
  bool passwordFromStdin = false;
  std::string address;
  std::string port = "9696"; // the window's default
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line after the program name; throws UsageError saying what is wrong.
ReadOptions parseReadOptions(std::span<char *const> arguments);

// The --help text, which the manual page follows.
std::string readUsage();

} // namespace reader
