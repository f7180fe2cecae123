/*
 * Runs one exchange with the module and turns its outcome into output and an exit status. The
 * address, port and password become a URL, and the reply's text is judged together with whether
 * the exchange was answered. Text is parsed and formatted only when that judgement says readings
 * came; the other outcomes put a message on the error stream and leave the output stream
 * untouched.
 */
#include "read/read_command.h"

#include "device/command_outcome.h"
#include "device/request_url.h"
#include "device/status_exchange.h"
#include "read/reading_formats.h"

#include <ostream>
#include <string_view>

namespace reader {
namespace {

std::string formatted(OutputFormat format, std::string_view replyText) {
  const auto inputs = readings::readInputs(replyText);
  switch (format) {
  case OutputFormat::csv:
    return csvText(inputs);
  case OutputFormat::json:
    return jsonText(inputs);
  case OutputFormat::table:
    // Leaves the switch for the table return below, which also gives the function a result on
    // every path.
    break;
  }
  return tableText(inputs);
}

} // namespace

ExitStatus readModule(const ReadOptions &options, const std::string &password, std::ostream &out,
                      std::ostream &err) {
  const std::string url = device::requestUrl(options.address, options.port, password);
  device::ReplyLines lines;
  const bool answered = device::getStatusDocument(url, lines, options.dataWait);
  const std::string_view text = device::replyText(lines);

  const device::CommandOutcome outcome = device::judgeExchange(answered, text);
  switch (outcome) {
  case device::CommandOutcome::readingsReceived:
    // The flush pushes buffered bytes out before the stream is tested, so a full disk ends in
    // kOutputFailed and not in a status of success.
    out << formatted(options.format, text) << std::flush;
    if (!out) {
      err << "qx40-read: cannot write the readings\n";
      return kOutputFailed;
    }
    return kReadingsPrinted;
  case device::CommandOutcome::passwordRefused:
    err << *device::outcomeStatusText(outcome) << '\n';
    return kPasswordRefused;
  case device::CommandOutcome::exchangeFailed:
    err << *device::outcomeStatusText(outcome) << '\n';
    return kExchangeFailed;
  case device::CommandOutcome::replyUnrecognised:
    break;
  }
  err << "The module's reply held neither the readings marker \"" << device::kSuccessMarker
      << "\" nor the login marker \"" << device::kLoginMarker << "\" (" << text.size()
      << " bytes of reply text).\n";
  return kReplyUnrecognised;
}

} // namespace reader
