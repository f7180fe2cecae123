#pragma once

#include "exporter/exporter_config.h"

#include <string>

namespace exporter {

// The exporter's front page: a link to its own metrics and one to a probe of each module, by
// name only.
std::string landingPage(const ExporterConfig &config);

} // namespace exporter
