/*
 * Turns a sequence of poll outcomes into availability changes, and gives outcomes and
 * availabilities their fixed texts.
 */
#include "mqtt/availability_judge.h"

namespace mqtt {

std::optional<Availability> AvailabilityJudge::afterPoll(device::CommandOutcome outcome) {
  Availability next = current_;
  // A refused password ends the condition below before the counter is raised; other failures count
  // 1, 2, and the third gives offline, also from unknown.
  if (outcome == device::CommandOutcome::readingsReceived) {
    failedInRow_ = 0;
    next = Availability::online;
  } else if (outcome == device::CommandOutcome::passwordRefused ||
             ++failedInRow_ >= kFailedPollsForOffline) {
    next = Availability::offline;
  }
  if (next == current_) {
    return std::nullopt;
  }
  current_ = next;
  return next;
}

std::string_view outcomeName(device::CommandOutcome outcome) {
  switch (outcome) {
  case device::CommandOutcome::readingsReceived:
    return "readings";
  case device::CommandOutcome::passwordRefused:
    return "password refused";
  case device::CommandOutcome::replyUnrecognised:
    return "reply not recognised";
  case device::CommandOutcome::exchangeFailed:
    // Leaves the switch so that the final return covers any other value too.
    break;
  }
  return "unreachable";
}

std::string_view availabilityPayload(Availability availability) {
  // Unknown is published as "offline".
  return availability == Availability::online ? "online" : "offline";
}

} // namespace mqtt
