#pragma once

#include "device/command_outcome.h"
#include "readings/reading_extraction.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace mqtt {

// The retained state of one module: every input's name (repaired to UTF-8 as qx40-read prints
// it) and its values as numbers, or null where the module's text is not one:
// {"digital":[{"name","state","count"}..],"analog":[{"name","value","measure"}..],
//  "temperature":[{"name","value"}..],"outcome":"readings"}, one line.
std::string stateDocument(std::span<const readings::InputReading> inputs);

// The retained diagnostics of one module, one line:
// {"last_read":"2027-01-03T22:48:23+00:00" or null before any readings,
//  "outcome":"unreachable","duration_ms":12}, the outcome and duration those of the last poll.
std::string diagnosticsDocument(std::optional<std::chrono::system_clock::time_point> lastRead,
                                device::CommandOutcome outcome, std::chrono::milliseconds duration);

} // namespace mqtt
