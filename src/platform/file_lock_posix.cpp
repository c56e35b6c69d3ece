// FileLock over open(O_CLOEXEC) and flock(LOCK_EX[ | LOCK_NB]); HeldLockFile on top.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/io_error.h"

namespace korvane::platform {

// Wraps one flock descriptor in a move-only object and builds on it a lock file that vanishes with
// its holder. open yields the descriptor, the two lock calls act on it, and closing it lets go.
// HeldLockFile::acquire chains open, a blocking lock and a check that the path still names the
// locked inode, starting over when it does not. release works in the opposite order, unlinking
// first and closing second, which is what makes that check necessary.
Result<FileLock> FileLock::open(const std::filesystem::path& path, bool* created, unsigned mode) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  bool made = false;
  int fd;
  while (true) {
    // O_EXCL makes success here proof that this call made the file; a plain O_CREAT could not
    // tell.
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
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
  // A signal may interrupt the call with EINTR, which is neither a refusal nor a failure, so it is
  // retried.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Attempt::held_elsewhere;
    return fail(io_error_text(errno));
  }
  return Attempt::acquired;
}

Result<void> FileLock::lock_exclusive() {
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return fail(io_error_text(errno));
  }
  return {};
}

bool FileLock::still_named_by(const std::filesystem::path& path) const {
  // lstat looks at the name itself, so a symbolic link put there counts as a different file.
  struct stat open_file {
  }, named{};
  if (::fstat(fd_, &open_file) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

Result<HeldLockFile> HeldLockFile::acquire(const std::filesystem::path& path) {
  while (true) {
    auto lock = KORVANE_TRY(FileLock::open(path, nullptr, 0600));
    KORVANE_TRY(lock.lock_exclusive());
    // The holder before us removed the file on its way out: lock the one that stands now.
    if (lock.still_named_by(path)) return HeldLockFile(std::move(lock), path);
  }
}

HeldLockFile::HeldLockFile(HeldLockFile&& other) noexcept
    : lock_(std::move(other.lock_)), path_(std::exchange(other.path_, {})) {}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
  if (this != &other) {
    // Our own file must be unlinked while lock_ still holds it, so this precedes the move.
    release();
    lock_ = std::move(other.lock_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

HeldLockFile::~HeldLockFile() { release(); }

// Removed while still held, so no one can lock this file after we let go.
void HeldLockFile::release() {
  // An empty path marks an object already released or moved from; it must not unlink a file that
  // now belongs to another.
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
  // Move assignment closes the old descriptor, which drops the lock.
  lock_ = FileLock(-1);
}

}  // namespace korvane::platform
