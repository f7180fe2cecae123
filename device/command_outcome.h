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

// What an outcome reports to the operator, in the same words whichever program shows it;
// nothing for an unrecognised reply, which reports nothing and changes nothing.
std::optional<std::string_view> outcomeStatusText(CommandOutcome outcome);

} // namespace device
