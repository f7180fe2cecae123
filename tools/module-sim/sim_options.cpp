/*
 * Turns the command line into a SimOptions, or throws OptionError with a message fit to show the
 * user. parseSimOptions walks the arguments with an OptionReader, which splits off an inline value
 * or takes the following argument when a value is asked for. Each value is checked as it is read,
 * while a rule that spans several options waits until the loop ends, so the order of options does
 * not matter. A repeated option overwrites its earlier value, but two different reply endings are
 * an error.
 */
#include "sim_options.h"

#include <asio/ip/address.hpp>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

namespace sim {
namespace {

// Both members are views into the argument's text and own nothing, so the argument array must
// outlive them.
struct Argument {
  std::string_view name;
  std::optional<std::string_view> inlineValue; // from "--name=value"
};

// Splits at the first equals sign, so "--password=a=b" gives the value "a=b". "--port=" gives an
// empty value, which differs from having none: the next argument is then not consumed.
Argument splitArgument(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    return {text, std::nullopt};
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// Accepts plain decimal digits with both bounds included. from_chars skips no spaces and takes no
// sign for an unsigned type, and it reports overflow as an error. Comparing end with the end of
// the text rejects trailing characters, as in "80x".
unsigned long parseNumber(std::string_view option, std::string_view text, unsigned long lowest,
                          unsigned long highest) {
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < lowest ||
      number > highest) {
    throw OptionError(std::string(option) + " wants a whole number from " + std::to_string(lowest) +
                      " to " + std::to_string(highest) + ", not '" + std::string(text) + "'");
  }
  return number;
}

// One of a few named values, as "--option name"; the error lists the names in their order.
template <typename Value>
Value parseChoice(std::string_view option, std::string_view text,
                  std::initializer_list<std::pair<std::string_view, Value>> choices) {
  std::string names;
  std::size_t index = 0;
  for (const auto &[name, value] : choices) {
    if (text == name) {
      return value;
    }
    // The separator depends on the position: for crlf, lf and cr it is nothing, then a comma, then
    // " or ", giving "crlf, lf or cr".
    names += index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ";
    names += name;
    ++index;
  }
  throw OptionError(std::string(option) + " wants " + names + ", not '" + std::string(text) + "'");
}

// The address is parsed only to check it; the text is returned as typed.
std::string parseBindAddress(std::string_view text) {
  std::error_code error;
  asio::ip::make_address(std::string(text), error);
  if (error) {
    throw OptionError("--bind wants an IPv4 or IPv6 address, not '" + std::string(text) + "'");
  }
  return std::string(text);
}

// A cursor over the arguments: next() moves to an option, then value() or expectNoValue() settles
// whether it has a value. Without an inline value, value() consumes an argument, so call it at
// most once per option.
class OptionReader {
public:
  explicit OptionReader(std::span<char *const> arguments) : arguments_(arguments) {}

  bool next() {
    if (index_ == arguments_.size()) {
      return false;
    }
    // The index moves past the option here, so value() finds the argument after it.
    current_ = splitArgument(arguments_[index_++]);
    return true;
  }

  std::string_view name() const { return current_.name; }

  std::string_view value() {
    if (current_.inlineValue) {
      return *current_.inlineValue;
    }
    if (index_ == arguments_.size()) {
      throw OptionError(std::string(current_.name) + " needs a value");
    }
    // The next argument is taken even if it looks like an option: "--password --reset" sets the
    // password to "--reset".
    return arguments_[index_++];
  }

  // Catches a flag written with a value, such as "--reset=1", which would otherwise be accepted
  // with the value ignored.
  void expectNoValue() const {
    if (current_.inlineValue) {
      throw OptionError(std::string(current_.name) + " takes no value");
    }
  }

private:
  std::span<char *const> arguments_;
  std::size_t index_ = 0;
  Argument current_;
};

void setEnding(SimOptions &options, ReplyEnding ending) {
  // close is the default and has no option of its own, so it means that no ending was chosen yet.
  // Repeating the same option passes; a different one throws.
  if (options.ending != ReplyEnding::close && options.ending != ending) {
    throw OptionError("choose only one of --keep-open, --stall and --reset");
  }
  options.ending = ending;
  // style.keepOpen repeats what the ending says, so the two are set together here to stay in
  // agreement.
  options.style.keepOpen = ending == ReplyEnding::keepOpen;
}

// bodyGiven is passed separately because style.body has a value even when --body is absent, and an
// explicit "--body length" must be refused too.
void checkCombination(const SimOptions &options, bool bodyGiven) {
  if (!options.style.statusLine && (bodyGiven || options.style.keepOpen)) {
    throw OptionError("--no-status-line sends the bare document and closes; it cannot be combined "
                      "with --body or --keep-open");
  }
}

} // namespace

SimOptions parseSimOptions(std::span<char *const> arguments) {
  SimOptions options;
  bool bodyGiven = false;
  OptionReader reader(arguments);
  // The limits are one day in milliseconds, 86400000, and one year in seconds, 31536000. Both fit
  // an unsigned long of 32 bits, as on Windows.
  constexpr auto maxDelayMs = 24UL * 3600 * 1000;
  constexpr auto maxExitAfter = 365UL * 24 * 3600;
  while (reader.next()) {
    const auto name = reader.name();
    if (name == "--help" || name == "-h") {
      reader.expectNoValue();
      // Parsing goes on after --help, so a wrong option later on the line still throws.
      options.showHelp = true;
    } else if (name == "--version") {
      reader.expectNoValue();
      options.showVersion = true;
    } else if (name == "--bind") {
      options.bindAddress = parseBindAddress(reader.value());
    } else if (name == "--port") {
      // The range check comes before the cast, so no port number is cut short: 65536 throws
      // instead of becoming 0.
      options.port = static_cast<unsigned short>(
          parseNumber(name, reader.value(), 0, std::numeric_limits<unsigned short>::max()));
    } else if (name == "--password") {
      options.password = std::string(reader.value());
    } else if (name == "--line-ends") {
      options.style.lineEnd =
          parseChoice<LineEnd>(name, reader.value(),
                               {{"crlf", LineEnd::crlf}, {"lf", LineEnd::lf}, {"cr", LineEnd::cr}});
    } else if (name == "--body") {
      options.style.body = parseChoice<BodyMode>(name, reader.value(),
                                                 {{"length", BodyMode::length},
                                                  {"chunked", BodyMode::chunked},
                                                  {"close", BodyMode::close}});
      bodyGiven = true;
    } else if (name == "--keep-open") {
      reader.expectNoValue();
      setEnding(options, ReplyEnding::keepOpen);
    } else if (name == "--no-status-line") {
      reader.expectNoValue();
      options.style.statusLine = false;
    } else if (name == "--delay") {
      options.delay = std::chrono::milliseconds(parseNumber(name, reader.value(), 0, maxDelayMs));
    } else if (name == "--stall") {
      reader.expectNoValue();
      setEnding(options, ReplyEnding::stall);
    } else if (name == "--reset") {
      reader.expectNoValue();
      setEnding(options, ReplyEnding::reset);
    } else if (name == "--exit-after") {
      // The lowest value is 1, so a run that would end at once is refused.
      options.exitAfter = std::chrono::seconds(parseNumber(name, reader.value(), 1, maxExitAfter));
    } else if (name == "--record") {
      options.recordFile = std::string(reader.value());
      // An empty name can come from "--record=" or from an empty argument, and is reported here
      // before any file is opened.
      if (options.recordFile->empty()) {
        throw OptionError("--record needs a file name");
      }
    } else {
      throw OptionError("unknown option '" + std::string(name) + "'");
    }
  }
  checkCombination(options, bodyGiven);
  return options;
}

// The record format described here must match what ReadingRecorder::record writes, and the
// defaults must match those in SimOptions. The raw string keeps its line breaks as they stand.
std::string simUsage() {
  return R"(Usage: qx40-sim [OPTION]...
Answers like an Orvane QX-40 input module: GET /current_state.xml?pw=PASSWORD returns the
status document with 16 digital, 8 analog and 8 temperature inputs whose values change from
request to request; a wrong password returns the login page, any other path a 404 page.

  --bind ADDR          IPv4 or IPv6 address to listen on (default 127.0.0.1; ::1 works too)
  --port N             TCP port (default 9696; 0 picks a free one, shown in the ready line)
  --password PW        password the request must carry after "pw=" (default "pelto")
  --line-ends MODE     line ends of the whole reply: crlf (default), lf or cr
  --body MODE          length (Content-Length, the default), chunked (several chunks) or
                       close (no length; the body ends when the connection closes)
  --keep-open          after a complete reply keep the connection open (HTTP/1.1) and answer
                       further requests on it until the client closes
  --no-status-line     send the bare document without status line or headers, then close
  --delay MS           wait MS milliseconds before answering
  --stall              send the head and half the body, then nothing until the client closes
  --reset              send the head and half the body, then reset the connection
  --exit-after SECONDS stop by itself after SECONDS
  --record FILE        append the readings of every status document served to FILE
  --help               show this text
  --version            show the version

Once listening it prints one line, "qx40-sim listening on ADDR:PORT", and serves until
Ctrl-C, SIGTERM or --exit-after. --keep-open, --stall and --reset exclude each other.

Record format: for every status document, before it is sent, the line "document N"
(N counting from 1), then one tab-separated line per input and the line "end":
  di<TAB>n<TAB>name<TAB>value<TAB>count      n = 1..16
  ai<TAB>n<TAB>name<TAB>value<TAB>measure    n = 1..8
  ti<TAB>n<TAB>name<TAB>value                n = 1..8
The texts stand as they do in the document (entities such as &amp; undecoded).
)";
}

} // namespace sim
