// The one keyed lock of every read-modify-write of a file under `.korvane/`: an
// in-process mutex per guarded path, then flock on a lock file in the per-user
// private folder named from the path's canonical form, so the threads of this
// process and a second korvane process exclude each other. Held only around
// quick file work: never while waiting on the builder, git's network or an agent.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace korvane::state {

// A held keyed lock; the end of the object lets go of the lock file first and
// of the in-process mutex after it.
class KeyedFileLock {
 public:
  struct Entry;

  KeyedFileLock(KeyedFileLock&& other) noexcept = default;
  KeyedFileLock& operator=(KeyedFileLock&&) = delete;
  KeyedFileLock(const KeyedFileLock&) = delete;
  KeyedFileLock& operator=(const KeyedFileLock&) = delete;
  ~KeyedFileLock();

 private:
  friend Result<KeyedFileLock> lock_guarded_path(const std::filesystem::path& guarded);
  explicit KeyedFileLock(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

  std::shared_ptr<Entry> entry_;
};

// Waits for the lock of `guarded`: a file, or a folder that stands for the files
// in it (a task folder); it need not exist yet. The thread that holds it may take
// it again. Without a per-user lock folder only this process's threads are
// excluded. "Failed to lock <name>: <cause>".
Result<KeyedFileLock> lock_guarded_path(const std::filesystem::path& guarded);

// The lock file's name for a guarded path in canonical form: a hash of the whole
// path and its last component, stable across builds so that every korvane
// process of the user agrees on it.
std::string lock_file_name(const std::filesystem::path& canonical);

// `change()` (answering a Result) run under the lock of `guarded`.
template <typename Change>
auto with_guarded_path(const std::filesystem::path& guarded, Change&& change) -> decltype(change()) {
  auto held = lock_guarded_path(guarded);
  if (!held) return fail(std::move(held).error());
  return change();
}

}  // namespace korvane::state
