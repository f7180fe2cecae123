#pragma once

#include "readings/reading_extraction.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace sim_test {

// The documents that qx40-sim recorded with --record, oldest first, each as the reading
// columns the monitor should show for it (heading, empty line, one line per input).
// With `module`, only the documents of that module of a site. Throws std::runtime_error on a
// line it cannot read.
std::vector<readings::ReadingColumns>
recordedDocuments(const std::filesystem::path &recordFile,
                  std::optional<unsigned> module = std::nullopt);

} // namespace sim_test
