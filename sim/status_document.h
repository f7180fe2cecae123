#pragma once

#include "sim/module_readings.h"
#include "sim/reply_style.h"

#include <string>

namespace sim {

// The module's current_state.xml: each input element's opening tag alone on its line and its
// name on the next line after exactly two spaces, the layout the monitor searches for.
std::string statusDocument(const ModuleReadings &readings, LineEnd lineEnd);

} // namespace sim
