/*
 * Classifies one exchange by plain substring searches of the reply text, then maps the outcome to
 * fixed operator wording.
 */
#include "device/command_outcome.h"

namespace device {

CommandOutcome judgeExchange(bool answered, std::string_view replyText) {
  // A failed exchange is settled before any search, so a marker in a partial reply counts for
  // nothing.
  if (!answered)
    return CommandOutcome::exchangeFailed;
  if (replyText.find(kSuccessMarker) != std::string_view::npos)
    return CommandOutcome::readingsReceived;
  if (replyText.find(kLoginMarker) != std::string_view::npos)
    return CommandOutcome::passwordRefused;
  return CommandOutcome::replyUnrecognised;
}

std::optional<std::string_view> outcomeStatusText(CommandOutcome outcome) {
  switch (outcome) {
  case CommandOutcome::readingsReceived:
    return "Connection Established.";
  case CommandOutcome::passwordRefused:
    return "Wrong Password.";
  case CommandOutcome::exchangeFailed:
    return "Error connecting to server. Check IP/Port/Password fields again! (Administrator could "
           "be logged in.)";
  // Leaves the switch for the empty result below.
  case CommandOutcome::replyUnrecognised:
    break;
  }
  return std::nullopt;
}

} // namespace device
