#pragma once

#include "scripted_server.h"

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace soak {

enum class Framing { length, chunked, untilClose };

enum class Fault {
  none,       // the whole reply, then close or (when it has an end of its own) keep open
  briefPause, // the whole reply with a pause well inside the data wait somewhere in it
  close,      // part of the reply, then an orderly close
  reset,      // part of the reply, then a reset
  stall,      // part of the reply, then silence until the client gives up
};

// What a faulty server does on one connection, and what the exchange must answer for it.
struct FaultPlan {
  Framing framing;
  Fault fault;
  std::size_t cut;       // reply bytes sent before the fault or the pause
  std::size_t replySize; // bytes of the whole reply
  std::size_t headerEnd; // where the body starts in the reply
  std::vector<testsupport::Step> script;
  std::optional<std::string> body; // the body the exchange must bring; nullopt: it fails

  std::string describe() const;
};

// A random plan for a reply carrying `document`. Cuts fall at the very start, inside the
// headers or inside the body, never on the few bytes where an end is a matter of reading (a
// lone CR that might still be followed by LF, an unterminated last chunk size).
FaultPlan randomFaultPlan(std::mt19937 &random, const std::string &document);

} // namespace soak
