/*
 * Defines the command line of the reading tool, parses it, and then makes two checks of its own:
 * no password typed as an argument, and an ADDRESS present. readCommandLine builds the parser for
 * both readReadOptions and readUsage, so the help text describes the same options that are
 * accepted. The parser keeps references to the options struct and to the string for a misplaced
 * password, so both must outlive it.
 */
#include "read/read_options.h"

#include "command-line/command_line.h"
#include "qx40_version.h"

#include <memory>

namespace reader {
namespace {

// In seconds, 86400. It is both the upper bound given to the check of --wait and the figure in its
// help text, so the two change together.
constexpr unsigned long kLongestWait = 24UL * 3600;

const char *const kDescription =
    R"(Reads an Orvane QX-40 input module once, as the monitor window does, and prints the name and
value of each of its 16 digital, 8 analog and 8 temperature inputs, with the count of each
digital input and the measure of each analog input.

ADDRESS is the module's IPv4 address or host name and PORT its web server's port (default
9696), both taken exactly as typed. The password comes from the environment variable
QX40_PASSWORD, or from the first line of standard input with --password-stdin; it is never
given on the command line.
)";

// These numbers are plain text with no tie to the ExitStatus enumeration, so a status added or
// changed there has to be edited here as well.
const char *const kFooter = R"(Exit status:
  0   the readings were printed
  1   the module could not be reached or the transfer failed
  2   the module refused the password
  3   the module's reply held neither readings nor the login page
  64  the command line was wrong
  70  an unexpected failure, such as exhausted memory
  74  the readings, the help text or the version could not be written
)";

// The command line with its options bound to `options`; a password typed on it, where it does
// not belong, goes to `misplacedPassword` and no further.
std::unique_ptr<command_line::CommandLine> readCommandLine(ReadOptions &options,
                                                           std::string &misplacedPassword) {
  auto commandLine = std::make_unique<command_line::CommandLine>(
      "qx40-read", "[OPTION]... ADDRESS [PORT]", kDescription, kFooter, qx40::kVersion);
  auto &app = commandLine->app();
  // The callbacks run during parse, after this function has returned. What they capture refers to
  // the caller's struct and not to a local, so it is still valid then.
  app.add_option_function<std::string>(
         "--format",
         [&options](const std::string &text) {
           options.format = command_line::choice<OutputFormat>("--format", text,
                                                               {{"table", OutputFormat::table},
                                                                {"csv", OutputFormat::csv},
                                                                {"json", OutputFormat::json}});
         },
         "table (aligned columns, the default), csv (RFC 4180, a header row) or\n"
         "json (an object with the arrays digital, analog and temperature)")
      ->type_name("FORMAT");
  app.add_option_function<std::string>(
         "--wait",
         [&options](const std::string &text) {
           options.dataWait =
               std::chrono::seconds(command_line::wholeNumber("--wait", text, 1, kLongestWait));
         },
         "longest wait for each piece of the reply, 1 to " + std::to_string(kLongestWait) +
             " seconds (default 90)")
      ->type_name("SECONDS");
  app.add_flag("--password-stdin", options.passwordFromStdin,
               "read the password from the first line of standard input");
  // Not listed: there only to say where the password comes from instead.
  app.add_option("-p,--password", misplacedPassword)->expected(0, 1)->group("");
  // ADDRESS is not marked as required, which leaves its absence to readReadOptions and lets the
  // complaint about a typed password come first.
  app.add_option("ADDRESS", options.address);
  app.add_option("PORT", options.port);
  return commandLine;
}

} // namespace

std::optional<int> readReadOptions(int argc, const char *const *argv, ReadOptions &options,
                                   std::ostream &out, std::ostream &err) {
  std::string misplacedPassword;
  const auto commandLine = readCommandLine(options, misplacedPassword);
  // Help, the version and usage errors end here, before the checks below, so --help works without
  // an ADDRESS.
  if (const auto status = commandLine->parse(argc, argv, out, err)) {
    return status;
  }
  // Counts uses of the option and does not look at the string, because the option may stand
  // without a value: a bare -p leaves the string empty and must still be refused.
  if (commandLine->app().count("--password") > 0) {
    return commandLine->usageError("the password is never given on the command line, where "
                                   "other users see it: set QX40_PASSWORD or use --password-stdin",
                                   err);
  }
  if (commandLine->app().count("ADDRESS") == 0) {
    return commandLine->usageError("the module's ADDRESS is missing", err);
  }
  return std::nullopt;
}

std::string readUsage() {
  // Nothing is parsed here; these two exist only for the parser to bind to, and they live until
  // help has returned its text.
  ReadOptions options;
  std::string misplacedPassword;
  return readCommandLine(options, misplacedPassword)->help();
}

} // namespace reader
