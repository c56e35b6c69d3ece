// The one lock of every read-modify-write of the memory files (entries.jsonl,
// the five views, the usage and feedback logs, project.json): the keyed file
// lock of the memory folder, so threads of this process and other korvane
// processes exclude each other. Held only around quick file work, never while
// waiting on the main thread, a terminal or an agent.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::memory {

// A held memory lock. Functions that run inside a caller's hold take a
// `const MemoryLock&` as proof instead of locking again.
class MemoryLock {
 public:
  MemoryLock(MemoryLock&&) noexcept = default;
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;
  MemoryLock& operator=(MemoryLock&&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  friend Result<MemoryLock> lock_memory(const std::filesystem::path& root);
  MemoryLock(std::filesystem::path root, state::KeyedFileLock held) : root_(std::move(root)), held_(std::move(held)) {}

  std::filesystem::path root_;
  state::KeyedFileLock held_;
};

// Waits for the memory lock of the project at `root`. The thread that holds it
// may take it again. "Failed to lock <name>: <cause>".
Result<MemoryLock> lock_memory(const std::filesystem::path& root);

}  // namespace korvane::memory
