#pragma once

#include "readings/reading_extraction.h"

#include <string>

namespace testsupport {

// The realistic status document fixture (tests/data/current_state.xml), read from disk.
std::string statusDocument();

// What the reading columns show for that document. Its lines already end in CR LF, so the file
// is its own reply text.
readings::ReadingColumns currentStateColumns();

} // namespace testsupport
