/*
 * Maps a command's outcome to a button caption, where an empty result tells the caller to keep the
 * present one.
 */
#include "window/connect_caption.h"

namespace monitor {

std::optional<QString> connectCaption(device::CommandOutcome outcome) {
  switch (outcome) {
  case device::CommandOutcome::readingsReceived:
    return QStringLiteral("Refresh");
  case device::CommandOutcome::passwordRefused:
  case device::CommandOutcome::exchangeFailed:
    return QStringLiteral("Connect");
  case device::CommandOutcome::replyUnrecognised:
    break;
  }
  return std::nullopt;
}

} // namespace monitor
