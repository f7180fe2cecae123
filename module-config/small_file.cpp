#include "module-config/small_file.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace module_config {
namespace {

// Closes the descriptor on every way out.
class OpenFile {
public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  int get() const { return descriptor_; }

private:
  int descriptor_;
};

// Who was refused: the service runs as a user of its own, and the operator must know which.
std::string thisUser() {
  const uid_t uid = ::geteuid();
  passwd entry{};
  passwd *found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return std::string("user ") + entry.pw_name;
  }
  return "uid " + std::to_string(uid);
}

SmallFile failed(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

} // namespace

std::string unreadableReason(int error) {
  switch (error) {
  case ENOENT:
    return "no such file";
  case EACCES:
  case EPERM:
    return "permission denied to " + thisUser();
  case EISDIR:
    return "it is a directory";
  case ENOTDIR:
    return "a part of its path is not a directory";
  case ELOOP:
    return "too many symbolic links";
  case ENAMETOOLONG:
    return "its name is too long";
  default:
    return "error " + std::to_string(error);
  }
}

SmallFile readSmallFile(const std::filesystem::path &path, std::size_t limit) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    return failed(unreadableReason(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed(unreadableReason(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return failed(unreadableReason(EISDIR));
  }
  if (!S_ISREG(status.st_mode)) {
    return failed("it is not a regular file");
  }
  // Read to the end rather than to the size given: it may grow meanwhile, and files such as
  // those under /proc give none.
  std::string bytes;
  char piece[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), piece, sizeof piece);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return failed(unreadableReason(errno));
    }
    if (got == 0) {
      break;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      return failed("it is larger than " + std::to_string(limit / 1024) + " KiB");
    }
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  return {std::move(bytes), {}};
}

} // namespace module_config
