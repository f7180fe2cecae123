#pragma once

#include "memory_source.h"

#include <optional>
#include <string>

namespace testsupport {

// The reply reader's lines as their reply text, which compares and prints plainly; empty when
// the reader gave none.
std::optional<std::string> readReplyText(MemorySource &source);
// The reply text of a body, or nothing for none.
std::optional<std::string> replyTextOf(const std::optional<std::string> &body);

} // namespace testsupport
