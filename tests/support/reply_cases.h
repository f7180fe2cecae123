#pragma once

#include "device/read_status.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One reply the reader is tried on, and what it must come to. Plain data, so that the fuzz
// seeds are written from the same table (tests/fuzz/write_reply_seeds.cpp).
struct ReplyCase {
  const char *name;
  std::string bytes;
  device::ReadStatus end;          // how the data ends after the bytes
  std::optional<std::string> body; // nullopt when no complete reply came back
};

std::vector<ReplyCase> replyCases();

} // namespace testsupport
