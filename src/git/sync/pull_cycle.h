// The pull cycle: brings the local base branch up to date with origin/<base>,
// so that what other builders pushed to .korvane/ reaches this checkout. It
// fetches, recounts, fast-forwards when only behind, hands divergence made of
// bookkeeping alone to auto-heal, and records at most one outcome as lastSync.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "git/sync/sync_cycle.h"

namespace korvane::sync {

enum class SyncLockHeld { no, by_caller };

// How a cycle ended, for a caller that must tell the builder what it did not do:
// `left_diverged` when both branches have commits of their own that auto-heal
// does not reconcile, so nothing was merged and no outcome was recorded.
enum class PullEnd { finished, left_diverged };

// Every other effect goes through the status, the sync log and the events. An
// empty base branch, or one beginning with "-", does nothing at all.
// `lock` says whether the caller (a push cycle) already holds the sync lock.
PullEnd run_pull_cycle(const SyncCycle& cycle, std::string_view reason, SyncLockHeld lock = SyncLockHeld::no);

enum class CountsAre { fetched_now, from_last_fetch };
// Counts the local base branch against origin's as git holds it and records the
// counts (diverged when both are above 0, the check's time when just fetched);
// the counts, ahead first.
std::pair<std::uint32_t, std::uint32_t> record_base_counts(const SyncCycle& cycle, CountsAre counts);

// A pull's first steps alone: fetches the base branch and counts the local one
// against it (counts, lastCheckAt, diverged when both are above 0), and merges
// nothing and records no outcome. The start of a sync that pulls only on its
// polls shows the branch as it stands against origin now, not as the last fetch
// left it. False, after the failure is recorded as a pull's failed fetch is,
// when the fetch failed; an empty base branch, or one beginning with "-", does
// nothing and gives false.
bool run_remote_check(const SyncCycle& cycle, std::string_view reason);

}  // namespace korvane::sync
