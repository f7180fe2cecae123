#include "command-line/command_line.h"

#include <CLI/Config.hpp>
#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>
#include <vector>

namespace command_line {
namespace {

std::vector<const CLI::Option *> listedOptions(const CLI::App &app) {
  return app.get_options([](const CLI::Option *option) {
    return option->nonpositional() && !option->get_group().empty();
  });
}

// "--name WORD": the long names alone, as the manual pages list them.
std::string optionColumn(const CLI::Option &option) {
  std::string column;
  for (const auto &name : option.get_lnames()) {
    column += (column.empty() ? "--" : ", --") + name;
  }
  if (option.get_type_size() != 0 && !option.get_type_name().empty()) {
    column += ' ' + option.get_type_name();
  }
  return column;
}

std::string ordinal(std::size_t number) {
  const auto lastTwo = number % 100;
  const auto last = number % 10;
  const char *suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
                       : last == 1                      ? "st"
                       : last == 2                      ? "nd"
                       : last == 3                      ? "rd"
                                                        : "th";
  return std::to_string(number) + suffix;
}

// The option that a word of the command line names, without any "=value"; nothing when the
// word names none.
const CLI::Option *namedOption(const CLI::App &app, std::string_view word) {
  if (!word.starts_with('-') || word == "--") {
    return nullptr;
  }
  return app.get_option_no_throw(std::string(word.substr(0, word.find('='))));
}

std::string optionName(const CLI::Option &option) {
  return option.get_lnames().empty() ? "-" + option.get_snames().front()
                                     : "--" + option.get_lnames().front();
}

// CLI11 throws this when the words run out before an option's value: the last word is that
// option.
std::string missingValueProblem(const CLI::App &app, const std::vector<std::string> &words) {
  const CLI::Option *option = words.empty() ? nullptr : namedOption(app, words.back());
  return option != nullptr ? optionName(*option) + " needs a value" : "an option needs a value";
}

// CLI11 throws this when a value cannot become what its option holds; every value option here
// takes text, so it is a flag given "=VALUE". The value is never repeated: it may be a password.
std::string unconvertedProblem(const CLI::App &app, const std::vector<std::string> &words) {
  for (const auto &word : words) {
    const CLI::Option *option = namedOption(app, word);
    if (option != nullptr && option->get_items_expected_max() == 0 &&
        word.find('=') != std::string::npos) {
      return optionName(*option) + " takes no value";
    }
  }
  return "an option was given a value it does not take";
}

// An option's text beside its name: its own lines, each broken at spaces where it would pass
// the help's 80 columns. No piece starts with a dash, which would read as another option.
void writeWrapped(std::ostream &text, std::string_view description, const std::string &indent) {
  constexpr std::size_t kColumns = 80;
  constexpr std::size_t kNarrowest = 30; // below this, lines are left long
  const std::size_t room = std::max(kColumns - std::min(kColumns, indent.size()), kNarrowest);
  bool first = true;
  const auto put = [&](std::string_view piece) {
    text << (first ? "" : "\n") << (first ? "" : indent) << piece;
    first = false;
  };
  while (!description.empty()) {
    const std::size_t end = std::min(description.find('\n'), description.size());
    std::string_view line = description.substr(0, end);
    description.remove_prefix(std::min(end + 1, description.size()));
    while (line.size() > room) {
      std::size_t cut = line.rfind(' ', room);
      while (cut != std::string_view::npos && cut > 0 && cut + 1 < line.size() &&
             line[cut + 1] == '-') {
        cut = line.rfind(' ', cut - 1);
      }
      if (cut == std::string_view::npos || cut == 0) {
        break;
      }
      put(line.substr(0, cut));
      line.remove_prefix(cut + 1);
    }
    put(line);
  }
}

} // namespace

std::string HelpFormatter::make_help(const CLI::App *app, std::string, CLI::AppFormatMode) const {
  const auto options = listedOptions(*app);
  std::size_t width = 0;
  for (const auto *option : options) {
    width = std::max(width, optionColumn(*option).size());
  }
  const std::string indent(width + 4, ' ');

  std::ostringstream text;
  text << "Usage: " << app->get_name() << ' ' << synopsis_ << '\n' << app->get_description();
  text << '\n';
  for (const auto *option : options) {
    const auto column = optionColumn(*option);
    text << "  " << column << std::string(width + 2 - column.size(), ' ');
    writeWrapped(text, option->get_description(), indent);
    text << '\n';
  }
  if (!app->get_footer().empty()) {
    text << '\n' << app->get_footer();
  }
  return text.str();
}

CommandLine::CommandLine(std::string program, std::string synopsis, std::string description,
                         std::string footer, std::string version)
    : program_(std::move(program)), app_(std::move(description), program_) {
  app_.formatter(std::make_shared<HelpFormatter>(std::move(synopsis)));
  app_.footer(std::move(footer));
  app_.allow_extras();
  app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  version_ = program_ + ' ' + version;
}

// Added after the program's own: the help text lists these two last, and the catch-all takes
// only what the program's operands leave.
void CommandLine::addStandardOptions() {
  if (standardOptionsAdded_) {
    return;
  }
  standardOptionsAdded_ = true;
  app_.set_help_flag("-h,--help", "show this text");
  app_.set_version_flag("--version", version_, "show the version");
  app_.add_option("extra-operands", extraOperands_)->group("");
}

void CommandLine::addConfigFileOption(std::string &file, std::string_view contents,
                                      std::string_view defaultFile) {
  app_.add_option("--config.file", file,
                  "the YAML file of " + std::string(contents) + "\n(default " +
                      std::string(defaultFile) + ")")
      ->type_name("PATH");
}

std::string CommandLine::help() {
  addStandardOptions();
  return app_.help();
}

std::optional<int> CommandLine::parse(int argc, const char *const *argv, std::ostream &out,
                                      std::ostream &err) {
  addStandardOptions();
  const auto printed = [&](const std::string &text, const char *what) {
    out << text << std::flush;
    if (!out) {
      err << program_ << ": cannot write the " << what << " to standard output\n";
      return kOutputFailed;
    }
    return 0;
  };
  // Every problem is told in this program's own words: CLI11's texts change from one version to
  // the next, and some repeat a value.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  try {
    app_.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    return printed(app_.help(), "help text");
  } catch (const CLI::CallForVersion &) {
    return printed(version_ + '\n', "version");
  } catch (const BadValue &error) {
    return usageError(error.what(), err);
  } catch (const CLI::ArgumentMismatch &) {
    return usageError(missingValueProblem(app_, words), err);
  } catch (const CLI::ConversionError &) {
    return usageError(unconvertedProblem(app_, words), err);
  } catch (const CLI::ParseError &) {
    return usageError("the command line was not understood", err);
  }
  if (const auto stray = strayArgument()) {
    return usageError(*stray, err);
  }
  return std::nullopt;
}

int CommandLine::usageError(std::string_view problem, std::ostream &err) const {
  return command_line::usageError(program_, problem, err);
}

int usageError(std::string_view program, std::string_view problem, std::ostream &err) {
  err << program << ": " << problem << " (see '" << program << " --help')\n";
  return kUsageError;
}

std::optional<std::string> CommandLine::strayArgument() const {
  for (const auto &word : app_.remaining()) {
    if (word == "--") {
      continue; // the end of the options, which CLI11 leaves among the extras
    }
    if (word.starts_with('-')) {
      return "unknown option '" + word.substr(0, word.find('=')) + "'";
    }
    return std::string("an argument was not expected");
  }
  if (extraOperands_.empty()) {
    return std::nullopt;
  }
  // The program's operands, without the catch-all added last.
  const auto operands =
      app_.get_options([](const CLI::Option *option) { return option->get_positional(); }).size() -
      1;
  return "the " + ordinal(operands + 1) + " argument that is not an option was not expected";
}

BadValue badValue(std::string_view problem) {
  return BadValue(std::string(problem));
}

unsigned long wholeNumber(std::string_view option, std::string_view text, unsigned long lowest,
                          unsigned long highest) {
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < lowest ||
      number > highest) {
    throw badValue(std::string(option) + " wants a whole number from " + std::to_string(lowest) +
                   " to " + std::to_string(highest) + ", not '" + std::string(text) + "'");
  }
  return number;
}

} // namespace command_line
