#pragma once

#include <optional>
#include <string_view>

namespace monitor {

enum class CommandOutcome { readingsReceived, passwordRefused, replyUnrecognised, exchangeFailed };

// What one exchange came to. `answered` is the exchange's result and `replyText` the reply
// text it brought; the success marker is looked for first, so a reply with both markers counts
// as readings.
CommandOutcome judgeExchange(bool answered, std::string_view replyText);

// The button caption and status text an outcome shows, written in this order.
struct OutcomeTexts {
  std::string_view caption;
  std::string_view status;
};

// Nothing for an unrecognised reply: the window then stays as it was.
std::optional<OutcomeTexts> outcomeTexts(CommandOutcome outcome);

} // namespace monitor
