// The push cycle: publishes the local base branch, with the .korvane/ commits
// on it, to origin/<base>. One push; when the remote moved on, one pull and one
// retry. Exactly one outcome, stored as lastPush and returned.
#pragma once

#include <optional>
#include <string_view>

#include "records/sync/sync_outcome.h"
#include "git/sync/sync_cycle.h"

namespace korvane::sync {

// None only when the cycle did not run (an empty base branch, or one beginning with "-").
std::optional<records::SyncOutcome> run_push_cycle(const SyncCycle& cycle, std::string_view reason);

}  // namespace korvane::sync
