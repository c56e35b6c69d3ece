// What every sync step of the loop works on: the checkout, its project folder,
// the base branch, the status cell, the application handle for events, and the
// limits of its git work.
#pragma once

#include <filesystem>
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

  SyncGit git() const { return SyncGit(root, timing); }
};

}  // namespace korvane::sync
