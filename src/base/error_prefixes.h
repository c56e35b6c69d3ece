// The machine-readable codes that lead some error texts ("ERR_SYNC_CONFLICT: …").
// The front end and the agents match on them, so each is written here once and
// every text that carries one starts from these. Most codes are followed by one
// blank and the text (with_prefix); ERR_FOLLOWUP_INVALID_PARENT,
// ERR_REOPEN_BRANCH_GONE and ERR_TASK_CLOSED by the text directly, as the front
// end reads them.
#pragma once

#include <string>
#include <string_view>

namespace korvane::error_prefix {

inline constexpr std::string_view kSyncConflict = "ERR_SYNC_CONFLICT:";
inline constexpr std::string_view kWorktreeDriftRecovered = "ERR_WORKTREE_DRIFT_RECOVERED:";
inline constexpr std::string_view kStageHandoffFailed = "ERR_STAGE_HANDOFF_FAILED:";
inline constexpr std::string_view kReleaseBlocked = "ERR_RELEASE_BLOCKED:";
inline constexpr std::string_view kFollowupInvalidParent = "ERR_FOLLOWUP_INVALID_PARENT:";
inline constexpr std::string_view kReopenBranchGone = "ERR_REOPEN_BRANCH_GONE:";
// A command that would move a cancelled, completed or archived task: the front
// end tells it from other failures and reloads the task whose page was stale.
inline constexpr std::string_view kTaskClosed = "ERR_TASK_CLOSED:";
inline constexpr std::string_view kTaskMdStructure = "ERR_TASKMD_STRUCTURE:";
inline constexpr std::string_view kSigninUnconfirmed = "SIGNIN_UNCONFIRMED:";
inline constexpr std::string_view kUnsupportedPlatform = "UNSUPPORTED_PLATFORM:";

// "<code> <text>".
inline std::string with_prefix(std::string_view code, std::string_view text) {
  std::string joined(code);
  joined += ' ';
  joined += text;
  return joined;
}

}  // namespace korvane::error_prefix
