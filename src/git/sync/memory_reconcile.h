// The memory half of auto-heal: each memory log becomes the line union of the
// local head, the remote base and any lines only the working file holds, and
// the entries are written back one per id, all under the memory store's locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "git/sync/sync_git.h"

namespace korvane::sync {

// entries.jsonl, usage.log.jsonl, feedback.log.jsonl under .korvane/memory/:
// the files the memory reconciliation rewrites itself.
bool is_reconciled_memory_log(std::string_view path);

struct MemoryLogSides {
  std::string ours;    // the local head before the merge
  std::string theirs;  // the remote base
};

// A conflicted log that could be neither unioned nor put back to its local
// side: it still holds git's conflict markers and must never be committed.
struct UnresolvedMemoryLog {
  std::string path;
  std::string error;  // git's text, redacted
};

// Rewrites the logs and saves the entries; `conflicted` is git's list of
// unmerged paths. A log one of whose sides cannot be read keeps the merged file
// (a conflicted one its local side, as the memory merge policy has it), so the
// remote lines alone are never written over the local ones. `app` reaches
// memory_store_mutex; without it the step runs without that lock.
std::vector<UnresolvedMemoryLog> reconcile_memory_logs(const SyncGit& git, const MemoryLogSides& sides,
                                                       const std::vector<std::string>& conflicted,
                                                       const platform::AppHandlePtr& app);

}  // namespace korvane::sync
