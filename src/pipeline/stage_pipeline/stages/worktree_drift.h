// Did the task worktree change between the moment an agent asked for approval
// and the approval? The snapshot stamped on the arming event, and the check
// that records a drift and either sweeps a plain fast-forward or resumes work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::stages {

struct WorktreeSnapshot {
  std::string head;           // `git rev-parse --short HEAD`, trimmed
  std::string status_digest;  // SHA-256 of `git status --porcelain`, 64 lower-case hex digits
  bool operator==(const WorktreeSnapshot&) const = default;
};

// None when the folder is gone, a git command fails or HEAD printed nothing.
std::optional<WorktreeSnapshot> worktree_head_and_status_digest(const std::filesystem::path& worktree,
                                                                const worktree::GitTimeLimits& limits);

// `git merge-base --is-ancestor`; false when git cannot say yes.
bool is_ancestor(const std::filesystem::path& worktree, std::string_view ancestor, std::string_view descendant,
                 const worktree::GitTimeLimits& limits);

// Sets "worktree_head" and "worktree_status_digest" on a JSON object payload;
// nothing without a worktree, a snapshot or an object.
void attach_worktree_snapshot(nlohmann::json& payload, const std::optional<std::filesystem::path>& worktree,
                              const worktree::GitTimeLimits& limits);

enum class DriftCheckOutcome { unchanged, resumed, swept };

// Compares the snapshot on `armed` with the worktree now and appends
// "worktree_drift_detected" and then "worktree_drift_resolved" (swept) or
// "work_resumed" (resumed) to `state.events`, stamped with `timestamp`, with
// "phase" when given. Writes nothing.
DriftCheckOutcome check_worktree_drift(records::StateJson& state, const nlohmann::json& armed,
                                       const std::optional<std::filesystem::path>& worktree, std::string_view stage,
                                       std::optional<std::uint32_t> phase, std::string_view timestamp,
                                       const worktree::GitTimeLimits& limits);

// The newest event of `type` whose "stage" is the text `stage`; null when none.
const nlohmann::json* newest_stage_event(const records::StateJson& state, std::string_view type,
                                         std::string_view stage);

}  // namespace korvane::stages
