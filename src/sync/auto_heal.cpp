// Placeholder until auto-heal lands.
#include "sync/auto_heal.h"

namespace korvane::sync {

// Neither argument is looked at and no git command runs: each call answers the same SoftFailure,
// stamped with the time of the call.
records::SyncOutcome run_auto_heal(const SyncCycle&, std::uint32_t) {
  return records::outcome::SoftFailure{"auto-heal not built", utc_now_rfc3339()};
}

bool merge_head_exists(const SyncGit&) { return false; }
bool is_auto_healable_path(std::string_view) { return false; }
std::vector<std::string> collect_matching_paths(const std::vector<std::string>& paths) { return paths; }

}  // namespace korvane::sync
