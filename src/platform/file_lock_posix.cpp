// FileLock over open(O_CLOEXEC) and flock(LOCK_EX | LOCK_NB).
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/io_error.h"

namespace korvane::platform {

Result<FileLock> FileLock::open(const std::filesystem::path& path, bool* created) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  bool made = false;
  int fd;
  while (true) {
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      made = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) break;
    fd = ::open(path.c_str(), kFlags);
    if (fd >= 0 || (errno != EINTR && errno != ENOENT)) break;  // ENOENT: removed meanwhile, create again
  }
  if (fd < 0) return fail(io_error_text(errno));
  if (created != nullptr) *created = made;
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileLock::Attempt> FileLock::try_lock_exclusive() {
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Attempt::held_elsewhere;
    return fail(io_error_text(errno));
  }
  return Attempt::acquired;
}

}  // namespace korvane::platform
