// What every sync step of the loop works on: the checkout, its project folder,
// the base branch, the status cell, the application handle for events, the
// limits of its git work, and whether it may publish the base branch on its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "git/worktree/sync_lock.h"
#include "platform/shell.h"
#include "git/sync/status_cell.h"
#include "git/sync/sync_git.h"

namespace korvane::sync {

struct SyncCycle {
  std::filesystem::path root;            // the main checkout
  std::filesystem::path project_folder;  // <root>/.korvane, for the sync log
  std::string base;                      // the shared branch, such as "main"
  SyncStatusCellPtr status;
  platform::AppHandlePtr app;  // events; may be null (tests)
  SyncTiming timing;
  // "Push to main automatically", as the builder sets it while the loop runs;
  // none: off. A step the builder did not ask for publishes nothing without it.
  std::shared_ptr<const std::atomic<bool>> auto_push;

  SyncGit git() const { return SyncGit(root, timing); }
  bool pushes_on_its_own() const { return auto_push && auto_push->load(); }
  // The project's sync lock, waited for at most the lock wait; none when it cannot be
  // had, and the step goes on without it.
  std::optional<worktree::SyncLockGuard> take_sync_lock() const {
    auto acquired = worktree::acquire_sync_lock(root, {.wait_limit = timing.lock_wait});
    if (!acquired) return std::nullopt;
    return std::optional<worktree::SyncLockGuard>(std::move(*acquired));
  }
};

}  // namespace korvane::sync
