/*
 * Turns the arguments into a ReadOptions, or throws UsageError with the text to show.
 * parseReadOptions sorts each argument into an option or a positional, using ValueReader to fetch
 * option values, and collects the positionals until the end. takePositionals then assigns them as
 * address and port, unless help or the version was asked for. The views taken along the way point
 * into the arguments, and what is kept is copied into strings.
 */
#include "read_options.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

namespace reader {
namespace {

constexpr unsigned long kLongestWait = 24UL * 3600;

// Names match exactly, so "CSV" is refused.
OutputFormat parseFormat(std::string_view text) {
  if (text == "table") {
    return OutputFormat::table;
  }
  if (text == "csv") {
    return OutputFormat::csv;
  }
  if (text == "json") {
    return OutputFormat::json;
  }
  throw UsageError("--format wants table, csv or json, not '" + std::string(text) + "'");
}

std::chrono::seconds parseWait(std::string_view text) {
  unsigned long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Refuses empty text, signs, overflow and trailing characters, as in "10s", along with 0 and
  // anything above 86400.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || seconds == 0 ||
      seconds > kLongestWait) {
    throw UsageError("--wait wants whole seconds from 1 to " + std::to_string(kLongestWait) +
                     ", not '" + std::string(text) + "'");
  }
  return std::chrono::seconds(seconds);
}

// "--name VALUE" or "--name=VALUE".
class ValueReader {
public:
  explicit ValueReader(std::span<char *const> arguments) : arguments_(arguments) {}

  bool done() const { return index_ == arguments_.size(); }
  // Call this only while done() is false; the index is not checked here.
  std::string_view next() { return arguments_[index_++]; }

  // An inline value wins and leaves the cursor alone. hasInline is separate from the text because
  // "--format=" has an inline value that is empty, and must not take the next argument instead.
  std::string_view valueOf(std::string_view option, std::string_view inlineValue, bool hasInline) {
    if (hasInline) {
      return inlineValue;
    }
    if (done()) {
      throw UsageError(std::string(option) + " needs a value");
    }
    return next();
  }

private:
  std::span<char *const> arguments_;
  std::size_t index_ = 0;
};

void takePositionals(ReadOptions &options, const std::vector<std::string_view> &positionals) {
  if (positionals.empty()) {
    throw UsageError("the module's ADDRESS is missing");
  }
  // The address and port are the two positionals allowed; the message quotes the first one beyond
  // them.
  if (positionals.size() > 2) {
    throw UsageError("unexpected argument '" + std::string(positionals[2]) +
                     "' (the password is read from QX40_PASSWORD or --password-stdin)");
  }
  options.address = std::string(positionals[0]);
  // The port stays text and is not checked here; without a second positional the default in
  // ReadOptions stands.
  if (positionals.size() == 2) {
    options.port = std::string(positionals[1]);
  }
}

} // namespace

ReadOptions parseReadOptions(std::span<char *const> arguments) {
  ReadOptions options;
  std::vector<std::string_view> positionals;
  ValueReader reader(arguments);
  bool optionsEnded = false;
  while (!reader.done()) {
    const std::string_view argument = reader.next();
    // A lone "-" counts as a positional, and after "--" so does everything else, even text that
    // starts with a dash.
    if (optionsEnded || !argument.starts_with('-') || argument == "-") {
      positionals.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Without an equals sign, equals is npos and substr returns the whole argument.
    const std::string_view name = argument.substr(0, equals);
    const bool hasInline = equals != std::string_view::npos;
    const std::string_view inlineValue = hasInline ? argument.substr(equals + 1) : "";
    if (name == "--") {
      optionsEnded = true;
    } else if (name == "--format") {
      options.format = parseFormat(reader.valueOf(name, inlineValue, hasInline));
    } else if (name == "--wait") {
      // The whole seconds convert to the milliseconds of dataWait without loss: 90 becomes 90000.
      options.dataWait = parseWait(reader.valueOf(name, inlineValue, hasInline));
    } else if (name == "--password-stdin" && !hasInline) {
      // Flags match only without an inline value, so "--help=x" falls through to the unknown
      // option error.
      options.passwordFromStdin = true;
    } else if ((name == "--help" || name == "-h") && !hasInline) {
      options.showHelp = true;
    } else if (name == "--version" && !hasInline) {
      options.showVersion = true;
    } else if (name == "--password" || name == "-p") {
      // Both "--password" and "--password=x" end here, so the user gets the reason and not just an
      // unknown option error.
      throw UsageError("the password is never given on the command line, where other users see "
                       "it: set QX40_PASSWORD or use --password-stdin");
    } else {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    }
  }
  // Help and version need no address, so missing or surplus positionals are ignored for them.
  // Errors in the options themselves have already been thrown in the loop.
  if (!options.showHelp && !options.showVersion) {
    takePositionals(options, positionals);
  }
  return options;
}

// The default port named here repeats the one set in ReadOptions, so change both together.
std::string readUsage() {
  return R"(Usage: qx40-read [OPTION]... ADDRESS [PORT]
Reads an Orvane QX-40 input module once, as the monitor window does, and prints the name and
value of each of its 16 digital, 8 analog and 8 temperature inputs, with the count of each
digital input and the measure of each analog input.

ADDRESS is the module's IPv4 address or host name and PORT its web server's port (default
9696), both taken exactly as typed. The password comes from the environment variable
QX40_PASSWORD, or from the first line of standard input with --password-stdin; it is never
given on the command line.

  --format FORMAT   table (aligned columns, the default), csv (RFC 4180, a header row) or
                    json (an object with the arrays digital, analog and temperature)
  --wait SECONDS    longest wait for each piece of the reply (default 90)
  --password-stdin  read the password from the first line of standard input
  --help            show this text
  --version         show the version

Exit status:
  0   the readings were printed
  1   the module could not be reached or the transfer failed
  2   the module refused the password
  3   the module's reply held neither readings nor the login page
  64  the command line was wrong
  70  an unexpected failure, such as exhausted memory
  74  the readings could not be written
)";
}

} // namespace reader
