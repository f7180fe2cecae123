#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace module_config {

// A configuration or password file read whole, or why it could not be, in this program's own
// words ("no such file", "it is a directory"), which no locale changes.
struct SmallFile {
  std::optional<std::string> bytes;
  std::string problem; // when there are no bytes
};

// Reads a regular file of at most `limit` bytes. Opening never blocks, so that a path naming a
// FIFO or a device is refused at once instead of hanging the load.
SmallFile readSmallFile(const std::filesystem::path &path, std::size_t limit);

// What an errno from opening or reading a file means, in fixed words.
std::string unreadableReason(int error);

} // namespace module_config
