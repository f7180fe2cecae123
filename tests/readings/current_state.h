#pragma once

#include "readings/reading_extraction.h"

#include <string>

namespace readings_test {

// tests/data/current_state.xml, byte for byte. Its lines already end in CR LF, so the file
// is its own reply text.
std::string currentStateDocument();

// What the reading columns show for that document.
readings::ReadingColumns currentStateColumns();

} // namespace readings_test
