#pragma once

#include "readings/reading_extraction.h"

#include <string>

namespace readings_test {

// What the reading columns show for tests/data/current_state.xml (testsupport::statusDocument()).
// Its lines already end in CR LF, so the file is its own reply text.
readings::ReadingColumns currentStateColumns();

} // namespace readings_test
