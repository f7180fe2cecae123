#pragma once

#include "reply_style.h"

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace sim {

// What happens to the connection once the reply has been composed.
enum class ReplyEnding {
  close,    // the whole reply, then close
  keepOpen, // the whole reply, then wait for the next request
  stall,    // part of the reply, then silence until the client gives up
  reset,    // part of the reply, then a TCP reset
};

struct SimOptions {
  bool showHelp = false;
  bool showVersion = false;
  std::string bindAddress = "127.0.0.1";
  unsigned short port = 9696;
  std::string password = "pelto";
  ReplyStyle style;
  ReplyEnding ending = ReplyEnding::close;
  std::chrono::milliseconds delay{0};
  std::optional<std::chrono::seconds> exitAfter;
  std::optional<std::string> recordFile;
};

struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws OptionError naming the offending option.
SimOptions parseSimOptions(std::span<char *const> arguments);

std::string simUsage();

} // namespace sim
