// What every sync step of the loop works on: the checkout, its project folder,
// the base branch, the status cell, the application handle for events, the
// limits of its git work, and whether it may publish the base branch on its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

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
};

}  // namespace korvane::sync
