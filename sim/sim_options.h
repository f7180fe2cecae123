#pragma once

#include "sim/reply_style.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// What happens to the connection once the reply has been composed.
enum class ReplyEnding {
  close,    // the whole reply, then close
  keepOpen, // the whole reply, then wait for the next request
  stall,    // part of the reply, then silence until the client gives up
  reset,    // part of the reply, then a TCP reset
};

// How one module answers: the shape of its replies, its faults and its input names.
struct ModuleBehaviour {
  ReplyStyle style;
  ReplyEnding ending = ReplyEnding::close;
  std::chrono::milliseconds delay{0};
  bool hostileNames = false;
};

inline constexpr unsigned kMostModules = 5000;

struct SimOptions {
  std::string bindAddress = "127.0.0.1";
  unsigned short port = 9696; // module 1's; the others follow on, or 0 for free ports
  std::string password = "pelto";
  unsigned moduleCount = 1;
  ModuleBehaviour given; // the reply and fault options of the command line
  // The modules, by number from 1, that --faulty picked out as ranges; empty for all.
  std::vector<std::pair<unsigned, unsigned>> faultyModules;
  std::optional<std::chrono::seconds> exitAfter;
  std::optional<std::string> recordFile;

  // The given options for a module that --faulty names (or every module without it), the
  // defaults for the others.
  ModuleBehaviour behaviourOf(unsigned module) const;
  // The port module `module` listens on.
  unsigned short portOf(unsigned module) const;
};

// Reads the command line into `options`. Returns the status to exit with when the program
// ends here: after --help or --version on `out`, or a usage error on `err`.
std::optional<int> readSimOptions(int argc, const char *const *argv, SimOptions &options,
                                  std::ostream &out, std::ostream &err);

} // namespace sim
