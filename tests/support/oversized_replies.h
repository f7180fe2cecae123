#pragma once

#include "scripted_server.h"

#include <vector>

namespace testsupport {

// Modules whose reply would fill a reader's memory, made as they are sent, so that neither is
// ever held whole by the server: a header line of 512 MiB, and a body of 1 GiB in lines.
std::vector<Step> endlessHeaderLineScript();
std::vector<Step> hugeBodyScript();

} // namespace testsupport
