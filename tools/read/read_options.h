#pragma once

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
  std::chrono::seconds dataWait{90}; // the window's wait for each piece of the reply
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
