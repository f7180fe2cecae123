/*
 * Carries out one connect command: builds the URL from the window's boxes, fetches the status
 * document, judges the reply and updates the window. The reply lines travel through the global
 * result_string_list, which runConnect fills and showReadings reads. The remaining functions
 * supply the captions and the columns' starting lines.
 */
#include "window/connect_command.h"

#include "device/request_url.h"
#include "device/status_exchange.h"
#include "readings/input_groups.h"

#include <memory>

// Null between commands; during one it points at a list owned by CommandReplyLines.
device::ReplyLines *result_string_list = nullptr;
std::string url;

namespace monitor {

namespace {

// Gives result_string_list a fresh, empty list for one command and releases it on every path
// out of the command, an exception included.
class CommandReplyLines {
public:
  CommandReplyLines() : lines_(std::make_unique<device::ReplyLines>()) {
    result_string_list = lines_.get();
  }
  // The pointer is cleared before lines_ frees the list, since members are destroyed after this
  // body runs.
  ~CommandReplyLines() { result_string_list = nullptr; }
  CommandReplyLines(const CommandReplyLines &) = delete;
  CommandReplyLines &operator=(const CommandReplyLines &) = delete;

private:
  std::unique_ptr<device::ReplyLines> lines_;
};

// Ties the busy display to a scope, so it also ends when the exchange throws.
class BusyWhileAlive {
public:
  explicit BusyWhileAlive(CommandWindow &window) : window_(window) { window_.showBusy(true); }
  ~BusyWhileAlive() { window_.showBusy(false); }
  BusyWhileAlive(const BusyWhileAlive &) = delete;
  BusyWhileAlive &operator=(const BusyWhileAlive &) = delete;

private:
  CommandWindow &window_;
};

} // namespace

void runConnect(CommandWindow &window) {
  url = device::requestUrl(window.boxText(Box::address), window.boxText(Box::port),
                           window.boxText(Box::password));
  // Must exist before the exchange, which writes through the global pointer, and last until the
  // readings have been shown.
  const CommandReplyLines replyLines;

  bool answered = false;
  {
    // The inner block ends the busy display before the outcome is judged and shown.
    const BusyWhileAlive busy(window);
    answered = device::getStatusDocument(url, *result_string_list);
  }

  const device::CommandOutcome outcome =
      device::judgeExchange(answered, device::replyText(*result_string_list));
  if (outcome == device::CommandOutcome::readingsReceived)
    window.getValues();
  if (const auto caption = captionAfter(outcome))
    window.showCaption(*caption);
  if (const auto status = device::outcomeStatusText(outcome))
    window.showStatus(*status);
}

// Needs a live result_string_list, so it may run only during a command.
void showReadings(CommandWindow &window) {
  window.showColumns(readings::extractReadings(device::replyText(*result_string_list)));
}

std::optional<std::string_view> captionAfter(device::CommandOutcome outcome) {
  switch (outcome) {
  case device::CommandOutcome::readingsReceived:
    return "Refresh";
  case device::CommandOutcome::passwordRefused:
  case device::CommandOutcome::exchangeFailed:
    return "Connect";
  case device::CommandOutcome::replyUnrecognised:
    break;
  }
  return std::nullopt;
}

// Each group's member pointers select the columns to fill, so every column named there starts with
// its heading.
readings::ReadingColumns startColumns() {
  readings::ReadingColumns columns;
  for (const readings::InputGroup &group : readings::inputGroups()) {
    (columns.*group.nameColumn).emplace_back(readings::nameHeading);
    for (const readings::ChildField &child : group.children)
      (columns.*child.column).emplace_back(child.heading);
  }
  return columns;
}

// The sign and a blank line precede the numbers: a count of 2 gives four lines, a count of 0 just
// these two.
std::vector<std::string> numberColumnLines(int count) {
  std::vector<std::string> lines{"\xe2\x84\x96", ""}; // the numero sign
  for (int number = 1; number <= count; ++number)
    lines.push_back(std::to_string(number));
  return lines;
}

} // namespace monitor
