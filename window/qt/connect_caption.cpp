#include "window/qt/connect_caption.h"

#include "window/connect_command.h"
#include "window/qt/column_text.h"

namespace monitor {

std::optional<QString> connectCaption(device::CommandOutcome outcome) {
  if (const auto caption = captionAfter(outcome))
    return utf8Text(*caption);
  return std::nullopt;
}

} // namespace monitor
