// Auto-heal: repairs the local base branch when its update from origin is held
// up only by the project folder's own bookkeeping. It commits the pending
// .korvane/ changes, merges origin/<base>, settles conflicts in a fixed
// allowlist of bookkeeping files (the shared single files take the remote side,
// the memory logs become the line union of both sides, the entries are written
// back one per id), never picks a side for any other file, never commits a
// conflict marker, commits, pushes and answers one outcome. It never fails as
// a function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/sync/sync_outcome.h"
#include "git/sync/sync_cycle.h"

namespace korvane::sync {

// Runs inside a pull cycle, under the sync lock the cycle holds.
records::SyncOutcome run_auto_heal(const SyncCycle& cycle, std::uint32_t behind);

// Pushes the reconciled local base when the cycle pushes on its own (else it
// stays local, and the recount shows the builder what waits to be published),
// recounts, and records the push when it published anything; Synced even when
// the push failed (the next push retries).
records::SyncOutcome publish_reconciled_base(const SyncCycle& cycle, const SyncGit& git, std::uint32_t behind);

// A merge is in progress (MERGE_HEAD exists).
bool merge_head_exists(const SyncGit& git);

// .korvane/README.md, .korvane/sync-log.json, and the .jsonl, .md and
// project.json files directly inside .korvane/memory/.
bool is_auto_healable_path(std::string_view path);

// The paths, in their order, that auto-heal may not settle.
std::vector<std::string> collect_matching_paths(const std::vector<std::string>& paths);

}  // namespace korvane::sync
