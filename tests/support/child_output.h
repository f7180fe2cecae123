#pragma once

#include "child_process.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// What a child process has written to `file` so far, byte for byte.
std::string fileBytes(const std::filesystem::path &file);

// `text` with its lines ending in LF: a Windows console program ends them with CR LF.
std::string consoleText(std::string text);

// The complete lines of `file` so far, without their line ends, as consoleText gives them.
std::vector<std::string> completeLines(const std::filesystem::path &file);

// Waits, within kProcessWait, until `child` has written to `file` a complete line that `wanted`
// accepts, the one at index `from` or a later one, and returns the lines up to it. Throws
// std::runtime_error naming `program`, with what it wrote, when the child ends first or the wait
// passes.
std::vector<std::string> waitForLine(ChildProcess &child, const std::filesystem::path &file,
                                     std::string_view program,
                                     const std::function<bool(std::string_view)> &wanted,
                                     std::size_t from = 0);

// The port of a ready line: `prefix`, then "address:port", then nothing or a space and more.
// Throws std::runtime_error when the line is not one.
unsigned short portOfReadyLine(std::string_view line, std::string_view prefix);

} // namespace testsupport
