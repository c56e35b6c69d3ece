// An exclusive whole-file lock that fails at once when another holder has it.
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
  // Opens `path` for reading and writing, creating it (mode 0644 less the
  // umask) when missing, never truncating it and never following a symbolic
  // link at the last component. `created`, when given, tells whether this call
  // made the file. The error is the system's text.
  static Result<FileLock> open(const std::filesystem::path& path, bool* created = nullptr);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  enum class Attempt { acquired, held_elsewhere };
  // One non-blocking attempt at the exclusive lock. The error is the system's text.
  Result<Attempt> try_lock_exclusive();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace korvane::platform
