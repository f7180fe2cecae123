#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A private directory under the system's temporary directory, removed with everything in it
// when the object goes.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // Writes `bytes` to the file `name` (a path relative to the directory; parents are made).
  std::filesystem::path write(const std::filesystem::path &name, std::string_view bytes) const;
  // The same, readable and writable by the owner alone, as a password or configuration file
  // should be.
  std::filesystem::path writePrivate(const std::filesystem::path &name,
                                     std::string_view bytes) const;
  // The whole file `name`, or empty when it cannot be read.
  std::string read(const std::filesystem::path &name) const;

private:
  std::filesystem::path path_;
};

} // namespace testsupport
