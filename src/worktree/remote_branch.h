// Deleting a finished task's branch on the origin remote.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::worktree {

struct RemoteDeleteOutcome {
  enum class Kind { deleted, no_origin, not_on_remote, disabled, failed };
  Kind kind = Kind::failed;
  std::string text;  // failed: why, with URL credentials redacted
};

inline constexpr std::chrono::seconds remote_delete_time_limit{30};

// Deletes feature/<task_id> on origin with client-side hooks skipped, no
// credential prompt and `limit` on the push. Never fails: every problem is a
// `failed` outcome. A task id outside the task id rule is refused before any
// git runs.
RemoteDeleteOutcome delete_remote_branch(const std::filesystem::path& repo_root, std::string_view task_id,
                                         bool enabled,
                                         std::chrono::milliseconds limit = remote_delete_time_limit);

}  // namespace korvane::worktree
