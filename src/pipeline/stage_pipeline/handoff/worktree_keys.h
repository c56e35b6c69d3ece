// The worktree snapshot keys of an arming event, taken before the state lock:
// git must not run while state.json is held.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

// "worktree_head" and "worktree_status_digest" of the task's worktree, found
// by the worktree check (the stored path only says there is one); an empty
// object without a worktree path, when the check refuses, or when the snapshot fails.
nlohmann::json worktree_snapshot_keys(const std::filesystem::path& root, std::string_view task_id,
                                      const records::StateJson& task, const worktree::GitTimeLimits& limits);

}  // namespace korvane::stage_pipeline
