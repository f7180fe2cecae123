#pragma once

#include "device/command_outcome.h"

#include <QString>
#include <optional>

namespace monitor {

// The connect button's caption after a command: "Refresh" once readings came, "Connect" after a
// refused password or a failed exchange; nothing after an unrecognised reply, which leaves the
// caption as it was.
std::optional<QString> connectCaption(device::CommandOutcome outcome);

} // namespace monitor
