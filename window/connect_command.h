#pragma once

#include "device/command_outcome.h"
#include "device/reply_lines.h"
#include "readings/reading_extraction.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reply lines of the command in progress; null between commands.
extern device::ReplyLines *result_string_list;
// The request URL of the latest command.
extern std::string url;

namespace monitor {

enum class Box { address, port, password };

// The window as the connect command sees it, whichever toolkit draws it. Every text is UTF-8;
// each form turns it into what its controls take.
class CommandWindow {
public:
  virtual std::string boxText(Box box) const = 0;
  virtual void showCaption(std::string_view caption) = 0;
  virtual void showStatus(std::string_view status) = 0;
  // Every reading column's lines at once.
  virtual void showColumns(const readings::ReadingColumns &columns) = 0;
  // True for as long as the exchange blocks the UI thread; every path ends with false.
  virtual void showBusy(bool busy) = 0;
  // The form's getValues, which the command calls on the success path.
  virtual void getValues() = 0;

protected:
  ~CommandWindow() = default;
};

// One connect command: the URL from the three boxes into `url`, the exchange with a fresh
// result_string_list released on every path, the judgement, then getValues, caption and status.
void runConnect(CommandWindow &window);
// The body of getValues: the reading columns from the reply in result_string_list.
void showReadings(CommandWindow &window);

// The connect button's caption after a command: "Refresh" once readings came, "Connect" after a
// refused password or a failed exchange; nothing after an unrecognised reply.
std::optional<std::string_view> captionAfter(device::CommandOutcome outcome);

// What the columns show before the first command: each reading column its heading alone, each
// row-number column "№", an empty line and the numbers 1 to `count`.
readings::ReadingColumns startColumns();
std::vector<std::string> numberColumnLines(int count);

} // namespace monitor
