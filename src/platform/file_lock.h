// An exclusive whole-file lock: one attempt that fails at once when another
// holder has it, or a wait until it is free; and a lock file that exists only
// while it is held.
//
// The lock is flock(2) on a descriptor of our own opened with O_CLOEXEC: it
// belongs to that open file description, so two FileLock objects exclude each
// other whether they live in two processes or in two threads of one process,
// and no child process inherits it. (fcntl record locks are per process and
// would let two threads of one process in together.) Closing the descriptor,
// or the end of the process, releases it.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace korvane::platform {

class FileLock {
 public:
  // Opens `path` for reading and writing, creating it (`mode` less the umask)
  // when missing, never truncating it and never following a symbolic link at
  // the last component. `created`, when given, tells whether this call made
  // the file. The error is the system's text.
  static Result<FileLock> open(const std::filesystem::path& path, bool* created = nullptr, unsigned mode = 0644);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  enum class Attempt { acquired, held_elsewhere };
  // One non-blocking attempt at the exclusive lock. The error is the system's text.
  Result<Attempt> try_lock_exclusive();

  // Waits until this descriptor holds the exclusive lock. The error is the system's text.
  Result<void> lock_exclusive();

  // Whether `path` still names the open file (it may have been removed or replaced).
  bool still_named_by(const std::filesystem::path& path) const;

 private:
  friend class HeldLockFile;
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The exclusive lock of a lock file that exists only while someone holds it:
// acquire waits for the holders of every thread and process, and the end of the
// object removes the file before letting go, so lock files never pile up. A
// waiter that wakes on a removed file tries again on the new one.
class HeldLockFile {
 public:
  // The folder must exist; the file is created with mode 0600. The error is the system's text.
  static Result<HeldLockFile> acquire(const std::filesystem::path& path);

  HeldLockFile(HeldLockFile&& other) noexcept;
  HeldLockFile& operator=(HeldLockFile&& other) noexcept;
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;
  ~HeldLockFile();

 private:
  HeldLockFile(FileLock lock, std::filesystem::path path) : lock_(std::move(lock)), path_(std::move(path)) {}
  void release();

  FileLock lock_;
  std::filesystem::path path_;  // empty once released or moved from
};

}  // namespace korvane::platform
