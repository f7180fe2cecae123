/*
 * Turns the command line into a SimOptions, which then tells how each module behaves and where it
 * listens. The option callbacks run while the line is parsed and store their values at once,
 * checked where a value has a rule of its own. Rules that join several options wait in
 * combinationProblem() until parsing is over, because the options may come in any order; only the
 * choice of ending is settled on the spot, by setEnding(). portOf() relies on the port check
 * having passed.
 */
#include "sim/sim_options.h"

#include "command-line/command_line.h"
#include "qx40_version.h"

#include <algorithm>
#include <asio/ip/address.hpp>
#include <limits>
#include <string_view>
#include <system_error>

namespace sim {
namespace {

using command_line::badValue;
using command_line::wholeNumber;

// One day, the upper limit of --delay; the next constant holds --exit-after to 365 days.
constexpr auto kLongestDelayMs = 24UL * 3600 * 1000;
constexpr auto kLongestExitAfter = 365UL * 24 * 3600;

const char *const kDescription =
    R"(Answers like an Orvane QX-40 input module: GET /current_state.xml?pw=PASSWORD returns the
status document with 16 digital, 8 analog and 8 temperature inputs whose values change from
request to request; a wrong password returns the login page, any other path a 404 page.
With --modules it stands in for a site: many modules, each on its own port with readings
of its own and the same password.
)";

// The record format repeats what ReadingRecorder::record() writes, and the exclusions repeat
// setEnding() and combinationProblem(), so a change there needs one here.
const char *const kFooter =
    R"(Once every module listens it prints one line per module, in module order,
"qx40-sim listening on ADDR:PORT", and serves until Ctrl-C, SIGTERM or --exit-after.
--keep-open, --stall and --reset exclude each other; --no-status-line cannot be combined
with --body or --keep-open.

Record format: for every status document, before it is sent, the line "document N"
(N counting from 1 for each module), or "document N module M" when there is more than one
module, then one tab-separated line per input and the line "end":
  di<TAB>n<TAB>name<TAB>value<TAB>count      n = 1..16
  ai<TAB>n<TAB>name<TAB>value<TAB>measure    n = 1..8
  ti<TAB>n<TAB>name<TAB>value                n = 1..8
The texts stand as they do in the document (entities such as &amp; undecoded), with a
backslash, tab, CR and LF written as \\, \t, \r and \n.

Exit status: 0 after Ctrl-C, SIGTERM, --exit-after, --help or --version; 1 when it cannot
listen or record; 64 for a bad command line.
)";

// Parses the address only to check it and returns the text as it was written. The error_code
// overload reports bad text without throwing, so the message can name the option.
std::string bindAddress(const std::string &text) {
  std::error_code error;
  asio::ip::make_address(text, error);
  if (error) {
    throw badValue("--bind wants an IPv4 or IPv6 address, not '" + text + "'");
  }
  return text;
}

// "3,7-9": module numbers and ranges of them, each from 1.
std::vector<std::pair<unsigned, unsigned>> moduleRanges(std::string_view text) {
  // For "3,7-9" the first round stores {3, 3} and cuts the text to "7-9"; the second finds no
  // comma, stores {7, 9} and returns. Ranges may overlap or repeat, since behaviourOf() only asks
  // whether one of them holds the module.
  std::vector<std::pair<unsigned, unsigned>> ranges;
  for (;;) {
    const auto comma = text.find(',');
    const auto item = text.substr(0, comma);
    const auto dash = item.find('-');
    const auto number = [&](std::string_view digits) {
      // The limit here is the most modules there can be, not the count in use: --modules may still
      // follow on the command line, so combinationProblem() compares the two later.
      return static_cast<unsigned>(wholeNumber("--faulty", digits, 1, kMostModules));
    };
    const unsigned first = number(item.substr(0, dash));
    const unsigned last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
    // "7-7" passes as a single module, "9-7" does not. combinationProblem() needs this order, as
    // it looks only at the end of a range.
    if (last < first) {
      throw badValue("--faulty wants ranges from low to high, not '" + std::string(item) + "'");
    }
    ranges.emplace_back(first, last);
    if (comma == std::string_view::npos) {
      return ranges;
    }
    text.remove_prefix(comma + 1);
  }
}

void setEnding(ModuleBehaviour &behaviour, ReplyEnding ending) {
  // close is the default and stands for no choice yet, so the first ending is accepted, the same
  // one may be repeated, and a different one throws.
  if (behaviour.ending != ReplyEnding::close && behaviour.ending != ending) {
    throw badValue("choose only one of --keep-open, --stall and --reset");
  }
  behaviour.ending = ending;
  // Keeps the two fields in step: the style's flag is true exactly when the ending is keepOpen.
  behaviour.style.keepOpen = ending == ReplyEnding::keepOpen;
}

// What the options cannot tell one by one; empty when all is well.
std::string combinationProblem(const SimOptions &options, bool bodyGiven) {
  const auto &given = options.given;
  // bodyGiven is needed because the style alone cannot tell an explicit "--body length" from the
  // default.
  if (!given.style.statusLine && (bodyGiven || given.style.keepOpen)) {
    return "--no-status-line sends the bare document and closes; it cannot be combined with "
           "--body or --keep-open";
  }
  // Computed in unsigned long, so that a port past the range shows instead of wrapping: port 65530
  // with 10 modules ends at 65539, above 65535. Port 0 is exempt because the modules' ports do not
  // follow on from it.
  const auto lastPort = static_cast<unsigned long>(options.port) + options.moduleCount - 1;
  if (options.port != 0 && lastPort > std::numeric_limits<unsigned short>::max()) {
    return "--port " + std::to_string(options.port) + " leaves no room for " +
           std::to_string(options.moduleCount) + " modules on consecutive ports";
  }
  for (const auto &[first, last] : options.faultyModules) {
    if (last > options.moduleCount) {
      return "--faulty names module " + std::to_string(last) + ", but --modules is " +
             std::to_string(options.moduleCount);
    }
  }
  return {};
}

} // namespace

// With the ranges {3, 3} and {7, 9}, module 8 gets the given options and module 4 a default
// ModuleBehaviour. An empty list picks every module, which is how the options work without
// --faulty.
ModuleBehaviour SimOptions::behaviourOf(unsigned module) const {
  const bool picked =
      faultyModules.empty() ||
      std::any_of(faultyModules.begin(), faultyModules.end(), [module](const auto &range) {
        return module >= range.first && module <= range.second;
      });
  return picked ? given : ModuleBehaviour{};
}

unsigned short SimOptions::portOf(unsigned module) const {
  // From port 9696, module 3 gets 9698. The sum fits the type for modules from 1 to moduleCount
  // once combinationProblem() has found nothing.
  return port == 0 ? 0 : static_cast<unsigned short>(port + module - 1);
}

// The callbacks hold references to `options` and to locals of this function, which is sound
// because they run inside parse() below. After a failed parse, `options` may already hold some of
// the values.
std::optional<int> readSimOptions(int argc, const char *const *argv, SimOptions &options,
                                  std::ostream &out, std::ostream &err) {
  command_line::CommandLine commandLine("qx40-sim", "[OPTION]...", kDescription, kFooter,
                                        qx40::kVersion);
  auto &app = commandLine.app();
  auto &given = options.given;
  bool bodyGiven = false;
  // Registers an option whose text goes to `take` unconverted, so that each option does its own
  // checking and conversion; `word` stands for the value in the help text.
  const auto valueOption = [&app](const char *name, const char *word, const std::string &text,
                                  auto take) {
    app.add_option_function<std::string>(name, take, text)->type_name(word);
  };

  valueOption("--bind", "ADDR",
              "IPv4 or IPv6 address to listen on (default 127.0.0.1; ::1 works\n"
              "too)",
              [&](const std::string &text) { options.bindAddress = bindAddress(text); });
  valueOption("--port", "N",
              "TCP port of module 1 (default 9696), the next modules on the ports\n"
              "after it; 0 gives every module a free port, shown in its ready line",
              [&](const std::string &text) {
                options.port = static_cast<unsigned short>(
                    wholeNumber("--port", text, 0, std::numeric_limits<unsigned short>::max()));
              });
  valueOption("--modules", "N",
              "serve N modules, numbered from 1 (default 1, at most " +
                  std::to_string(kMostModules) + ")",
              [&](const std::string &text) {
                options.moduleCount =
                    static_cast<unsigned>(wholeNumber("--modules", text, 1, kMostModules));
              });
  app.add_option_function<std::string>(
         "--faulty", [&](const std::string &text) { options.faultyModules = moduleRanges(text); },
         "give the reply and fault options below, from line ends to hostile\n"
         "names, only to the modules in LIST, such as 3,7-9; the others answer\n"
         "with the defaults (without --faulty every module takes them)")
      ->type_name("LIST");
  valueOption("--password", "PW",
              "password the request must carry after \"pw=\" (default \"pelto\"),\n"
              "the same for every module",
              [&](const std::string &text) { options.password = text; });
  valueOption("--line-ends", "MODE", "line ends of the whole reply: crlf (default), lf or cr",
              [&](const std::string &text) {
                given.style.lineEnd = command_line::choice<LineEnd>(
                    "--line-ends", text,
                    {{"crlf", LineEnd::crlf}, {"lf", LineEnd::lf}, {"cr", LineEnd::cr}});
              });
  valueOption("--body", "MODE",
              "length (Content-Length, the default), chunked (several chunks) or\n"
              "close (no length; the body ends when the connection closes)",
              [&](const std::string &text) {
                given.style.body = command_line::choice<BodyMode>("--body", text,
                                                                  {{"length", BodyMode::length},
                                                                   {"chunked", BodyMode::chunked},
                                                                   {"close", BodyMode::close}});
                // Set for any accepted mode, the default one included, for the check against
                // --no-status-line.
                bodyGiven = true;
              });
  app.add_flag_callback(
      "--keep-open", [&] { setEnding(given, ReplyEnding::keepOpen); },
      "after a complete reply keep the connection open (HTTP/1.1) and\n"
      "answer further requests on it until the client closes");
  // Only stores the choice, since --body or --keep-open may still follow.
  app.add_flag_callback(
      "--no-status-line", [&] { given.style.statusLine = false; },
      "send the bare document without status line or headers, then close");
  valueOption(
      "--delay", "MS", "wait MS milliseconds before answering", [&](const std::string &text) {
        given.delay = std::chrono::milliseconds(wholeNumber("--delay", text, 0, kLongestDelayMs));
      });
  app.add_flag_callback(
      "--stall", [&] { setEnding(given, ReplyEnding::stall); },
      "send the head and half the body, then nothing until the client\n"
      "closes");
  app.add_flag_callback(
      "--reset", [&] { setEnding(given, ReplyEnding::reset); },
      "send the head and half the body, then reset the connection");
  app.add_flag_callback(
      "--hostile-names", [&] { given.hostileNames = true; },
      "name digital inputs 1 to 5: Door \"A\" (a double quote),\n"
      "C:\\pumps\\B (backslashes), two lines (the document's line end\n"
      "between the words), Caf and the byte 0xFF (not UTF-8), and nothing\n"
      "(an empty name)");
  valueOption("--exit-after", "SECONDS", "stop by itself after SECONDS, whatever --faulty says",
              [&](const std::string &text) {
                // Stored in the options themselves and not in `given`, so it holds for the whole
                // program. Without the option the value stays unset.
                options.exitAfter =
                    std::chrono::seconds(wholeNumber("--exit-after", text, 1, kLongestExitAfter));
              });
  valueOption("--record", "FILE", "append the readings of every status document served to FILE",
              [&](const std::string &text) {
                if (text.empty()) {
                  throw badValue("--record needs a file name");
                }
                options.recordFile = text;
              });

  // Tests whether there is a status, not its value: the 0 after --help ends the program here as
  // well.
  if (const auto status = commandLine.parse(argc, argv, out, err)) {
    return status;
  }
  // Only now are the values final, so "--faulty 7 --modules 9" is judged by 9 modules and not by
  // the default of 1.
  if (const auto problem = combinationProblem(options, bodyGiven); !problem.empty()) {
    return commandLine.usageError(problem, err);
  }
  return std::nullopt;
}

} // namespace sim
