// The project sync lock: serialises the writers of the base branch and of
// .korvane/ across threads and running instances.
//
// The lock file is `<canonical .korvane>/.sync.lock`, the .korvane being
// project_folder_of's. A task worktree's .korvane links to the main checkout's,
// so a worktree and its repository root name the same file. The lock is advisory: callers that cannot get it say so on
// stderr (print_sync_lock_fallback) and go on, except that the worktree sync turns a timeout into a conflict.
//
//   auto guard = acquire_sync_lock(repo_root);
//   if (!guard) print_sync_lock_fallback("merge_worktree", guard.error());
//   ... ref moves ...        // released when `guard` goes out of scope
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "platform/file_lock.h"

namespace korvane::worktree {

// The start of every timeout error (18 characters).
inline constexpr std::string_view kSyncLockTimeoutPrefix = "sync lock timeout:";

// Present (with any value) the lock is never taken, so every caller's no-lock path runs.
inline constexpr const char* kForceFlockFallbackVariable = "KORVANE_FORCE_FLOCK_FALLBACK";

// How long a waiter waits by default: 10 s more than the limit of the longest
// git child (`limits.hook_commands`), so a holder whose git hangs in a hook has
// been stopped and has let go before anyone waiting on it gives up.
std::chrono::milliseconds default_sync_lock_wait(const GitTimeLimits& limits);

struct SyncLockTiming {
  // A caller with a state passes default_sync_lock_wait of its state's limits.
  std::chrono::milliseconds wait_limit = default_sync_lock_wait(GitTimeLimits{});
  std::chrono::milliseconds poll_interval{100};
};

// Its place in the lock order (store/state/state.h): after the task's and the stores'
// locks, before any keyed file lock, which may be taken while it is held.
//
// The held lock; dropping it releases the lock. The file stays, empty. Every
// acquisition also makes sure the repository's info/exclude lists it
// (exclude_korvane_runtime_files, idempotent), so no commit of .korvane/ ever
// takes it in, whoever created it.
class SyncLockGuard {
 public:
  explicit SyncLockGuard(platform::FileLock lock) : lock_(std::move(lock)) {}

 private:
  platform::FileLock lock_;
};

// Tries at once, then every poll interval until the wait limit (sleeping on the
// calling thread: never call it on the main thread). Errors:
// "flock simulated unsupported: KORVANE_FORCE_FLOCK_FALLBACK";
// project_folder_of's refusals (a .korvane link that is not a worktree's link
// to the main checkout: no lock file is made where it points);
// "Failed to open sync lock at {path}: {error}" (a missing .korvane is not created);
// "sync lock timeout: another sync is in progress (waited {seconds}s) at {path}"
// (the seconds of the wait limit);
// "file lock failed on {path}: {error}".
Result<SyncLockGuard> acquire_sync_lock(const std::filesystem::path& folder, const SyncLockTiming& timing = {});

// Whether an acquire_sync_lock error is a timeout.
bool is_sync_lock_timeout(std::string_view error);

// One line on stderr: "[korvane] {operation}: sync lock unavailable, proceeding
// without serialisation: {error}"; without "{operation}: " when it is empty.
void print_sync_lock_fallback(std::string_view operation, std::string_view error);

// Writes one line (a line break added) to stderr with a single write, so lines
// of concurrent operations never interleave.
void print_stderr_line(std::string_view line);

}  // namespace korvane::worktree
