// "Fix now" for a pull request whose base branch moved on: the task goes back
// to implementation with the instruction to integrate the base.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::release {

// Refuses unless the task awaits its merge and a base branch is known (the
// trimmed `host_base`, else worktreeBaseBranch); fetches origin, works out the
// files expected to conflict between origin/<base> and feature/<id>, and loops
// the task back with reason "integrate_base" and fix_now_instruction's text.
// Stopping sessions, telling the front end and starting the agent are the
// command body's.
Result<void> prepare_fix_now(const std::filesystem::path& task_folder, records::StateJson& state,
                             std::string_view task_id, const std::optional<std::string>& host_base,
                             const std::filesystem::path& repo_root, const worktree::GitTimeLimits& limits);

// The files that merging origin/<base> into feature/<id> would leave in
// conflict; empty when they cannot be worked out.
std::vector<std::string> expected_conflict_files(const std::filesystem::path& repo_root, std::string_view base,
                                                 std::string_view task_id, const worktree::GitTimeLimits& limits);

}  // namespace korvane::release
