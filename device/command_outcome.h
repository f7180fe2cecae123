#pragma once

#include <optional>
#include <string_view>

namespace device {

// Looked for in the reply text; the success marker's closing ">" keeps it from matching
// "<DigitalInput10>".
inline constexpr std::string_view kSuccessMarker = "<DigitalInput1>";
inline constexpr std::string_view kLoginMarker = "<LoginKey>";

enum class CommandOutcome { readingsReceived, passwordRefused, replyUnrecognised, exchangeFailed };

// What one exchange came to. `answered` is the exchange's result and `replyText` the reply
// text it brought; the success marker is looked for first, so a reply with both markers counts
// as readings.
CommandOutcome judgeExchange(bool answered, std::string_view replyText);

// The button caption and status text an outcome shows in the window, written in this order; the
// command-line reader prints the status text.
struct OutcomeTexts {
  std::string_view caption;
  std::string_view status;
};

// Nothing for an unrecognised reply: the window then stays as it was.
std::optional<OutcomeTexts> outcomeTexts(CommandOutcome outcome);

} // namespace device
