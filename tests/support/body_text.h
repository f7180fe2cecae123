#pragma once

#include "device/byte_source.h"

#include <optional>
#include <string>

namespace testsupport {

// The reply reader's body as text, which compares and prints plainly; empty when the reader
// gave none.
std::optional<std::string> readBodyText(device::ByteSource &source);

} // namespace testsupport
