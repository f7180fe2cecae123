#pragma once

#include "device/command_outcome.h"

#include <array>
#include <optional>
#include <string_view>

namespace mqtt {

enum class Availability { unknown, online, offline };

inline constexpr int kFailedPollsForOffline = 3;

// A module's availability from its polls: online with the first readings, offline once three
// polls in a row have failed (one lost reply changes nothing), and at once on a refused
// password.
class AvailabilityJudge {
public:
  // The new availability when this poll changed it; nothing otherwise.
  std::optional<Availability> afterPoll(device::CommandOutcome outcome);
  Availability current() const { return current_; }

private:
  Availability current_ = Availability::unknown;
  int failedInRow_ = 0;
};

inline constexpr std::array<device::CommandOutcome, 4> kAllOutcomes{
    device::CommandOutcome::readingsReceived, device::CommandOutcome::passwordRefused,
    device::CommandOutcome::replyUnrecognised, device::CommandOutcome::exchangeFailed};

// What a poll's outcome is called in the log, e.g. "password refused".
std::string_view outcomeName(device::CommandOutcome outcome);

std::string_view availabilityPayload(Availability availability); // "online" or "offline"

} // namespace mqtt
