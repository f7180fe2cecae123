#pragma once

#include "device/command_outcome.h"
#include "readings/reading_extraction.h"

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace exporter {

// Every outcome, in the order their samples are written.
inline constexpr std::array kProbeOutcomes{
    device::CommandOutcome::readingsReceived, device::CommandOutcome::passwordRefused,
    device::CommandOutcome::exchangeFailed, device::CommandOutcome::replyUnrecognised};

// The outcome's label value: readings, password_refused, unreachable or unrecognised.
std::string_view outcomeLabel(device::CommandOutcome outcome);

// The metrics of one probe: its success, duration and outcome, and, when the module gave its
// readings, every input of `inputs`.
std::string probeExposition(device::CommandOutcome outcome,
                            std::span<const readings::InputReading> inputs,
                            std::chrono::duration<double> duration);

} // namespace exporter
