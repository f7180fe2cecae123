#pragma once

#include "readings/reading_extraction.h"

#include <span>
#include <string>

namespace mqtt {

// The retained state of one module: every input's name (repaired to UTF-8 as qx40-read prints
// it) and its values as numbers, or null where the module's text is not one:
// {"digital":[{"name","state","count"}..],"analog":[{"name","value","measure"}..],
//  "temperature":[{"name","value"}..],"outcome":"readings"}, one line.
std::string stateDocument(std::span<const readings::InputReading> inputs);

} // namespace mqtt
