#include "device/reply_lines.h"
#include "readings/reading_extraction.h"
#include "same_columns.h"
#include "status_document.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The document with every CR LF turned into `lineEnd`.
std::string withLineEnds(const std::string &document, char lineEnd) {
  std::string changed;
  for (const char byte : document) {
    if (byte != '\n') {
      changed += byte == '\r' ? lineEnd : byte;
    }
  }
  return changed;
}

class ModuleLineEnds : public testing::TestWithParam<char> {};

// The reply text turns every line end into CR LF, so the element patterns still match.
TEST_P(ModuleLineEnds, GiveTheSameReadingsThroughTheReplyText) {
  const std::string body = withLineEnds(testsupport::statusDocument(), GetParam());
  const device::ReplyLines lines = device::bodyLines(body);

  testsupport::expectSameColumns(readings::extractReadings(device::replyText(lines)),
                                 testsupport::currentStateColumns());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleLineEnds, testing::Values('\n', '\r'),
                         [](const testing::TestParamInfo<char> &info) {
                           return std::string(info.param == '\n' ? "LfOnly" : "CrOnly");
                         });

} // namespace
