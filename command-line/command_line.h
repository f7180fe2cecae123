#pragma once

#include "command-line/exit_status.h"

#include <CLI/App.hpp>
#include <CLI/Formatter.hpp>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace command_line {

// --help laid out as these programs show it: "Usage: PROGRAM SYNOPSIS", the description, each
// option as "  --name WORD" with its text beside it (further lines of the text indented under
// the first), then the footer. Options in the group "" are left out.
class HelpFormatter : public CLI::Formatter {
public:
  explicit HelpFormatter(std::string synopsis) : synopsis_(std::move(synopsis)) {}

  std::string make_help(const CLI::App *app, std::string name,
                        CLI::AppFormatMode mode) const override;

private:
  std::string synopsis_;
};

// A program's command line in the shared conventions, CLI11 underneath:
// - "--name=value" and "--name value" both work, "--" ends the options, and an option given
//   twice takes its last value;
// - --help and --version print to standard output and end with 0, or with 74 and a line on
//   standard error when that output cannot be written;
// - a usage error is one line on standard error, "PROGRAM: PROBLEM (see 'PROGRAM --help')",
//   and ends with 64. An unknown option is named without any "=value", and an argument beyond
//   the program's operands by its position alone, so that a password typed in the wrong place
//   is never repeated into a log or a cron mail.
class CommandLine {
public:
  // `description` and `footer` are the paragraphs before and after the option list.
  CommandLine(std::string program, std::string synopsis, std::string description,
              std::string footer, std::string version);
  CommandLine(const CommandLine &) = delete;
  CommandLine &operator=(const CommandLine &) = delete;

  // Add the program's options and operands here. A conversion that rejects its value throws
  // badValue(); values are converted in the order the options were added.
  CLI::App &app() { return app_; }

  // --config.file PATH of a service that reads a YAML file: "the YAML file of `contents`", with
  // the default on a line of its own.
  void addConfigFileOption(std::string &file, std::string_view contents,
                           std::string_view defaultFile);

  // Call once, after the program's options. The exit status to end with now (after help, version or
  // a usage error), or nothing when the program goes on with the options it was given.
  std::optional<int> parse(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

  // A usage error that the program finds itself (a combination of options, a missing input):
  // writes the one line and returns 64.
  int usageError(std::string_view problem, std::ostream &err) const;

  // The --help text.
  std::string help();

private:
  void addStandardOptions();
  std::optional<std::string> strayArgument() const;

  std::string program_;
  std::string version_;
  CLI::App app_;
  std::vector<std::string> extraOperands_;
  bool standardOptionsAdded_ = false;
};

// The one line of a usage error, "PROGRAM: PROBLEM (see 'PROGRAM --help')", for a program that
// finds it past its command line; returns 64.
int usageError(std::string_view program, std::string_view problem, std::ostream &err);

// What a conversion throws for a value it rejects; the text, which names the option, is the
// usage error's.
struct BadValue : CLI::ValidationError {
  explicit BadValue(std::string problem) : CLI::ValidationError(std::move(problem)) {}
};
BadValue badValue(std::string_view problem);

// A whole number from `lowest` to `highest` written in decimal digits alone, read without
// the locale; badValue() naming `option` otherwise.
unsigned long wholeNumber(std::string_view option, std::string_view text, unsigned long lowest,
                          unsigned long highest);

// One of a few named values; badValue() listing the names in their order otherwise.
template <typename Value>
Value choice(std::string_view option, std::string_view text,
             std::initializer_list<std::pair<std::string_view, Value>> choices) {
  std::string names;
  std::size_t index = 0;
  for (const auto &[name, value] : choices) {
    if (text == name) {
      return value;
    }
    names += index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ";
    names += name;
    ++index;
  }
  throw badValue(std::string(option) + " wants " + names + ", not '" + std::string(text) + "'");
}

} // namespace command_line
