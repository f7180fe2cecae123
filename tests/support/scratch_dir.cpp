/*
 * Creates a randomly named directory, writes and reads files beneath it, and removes the whole
 * tree in the destructor. The constructor either sets path_ or throws, so the other methods can
 * rely on the directory having been made.
 */
#include "scratch_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport {

ScratchDir::ScratchDir() {
  std::random_device random;
  // Only a name that already exists leads to another try; any other failure makes create_directory
  // throw at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto path = std::filesystem::temp_directory_path() / ("qx40-test-" + std::to_string(random()));
    // Made only when it did not exist: no other test's directory is ever taken.
    if (std::filesystem::create_directory(path)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
      path_ = std::move(path);
      return;
    }
  }
  throw std::runtime_error("cannot create a directory like " +
                           (std::filesystem::temp_directory_path() / "qx40-test-N").string());
}

ScratchDir::~ScratchDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::filesystem::path &name,
                                        std::string_view bytes) const {
  // An absolute `name` would replace path_ in this join and land outside the directory.
  const auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out errors of buffered bytes, such as a full disk; a failed open shows here
  // too.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file;
}

std::filesystem::path ScratchDir::writePrivate(const std::filesystem::path &name,
                                               std::string_view bytes) const {
  const auto file = write(name, bytes);
  // This replaces the whole mode, so the file ends up as 0600 whatever the umask gave it.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
  return file;
}

std::string ScratchDir::read(const std::filesystem::path &name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // When the file did not open, the first iterator already equals the end and the string is empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
