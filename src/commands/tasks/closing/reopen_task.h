// Taking up a task again that left the pipeline (archived, completed, cancelled).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_prefixes.h"
#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "records/task_view/task_view.h"
#include "git/worktree/timed_git.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Where a re-open takes the task branch from: the branch this machine kept
// (a cancel keeps it), origin (fetched first), or nowhere.
enum class ReopenSource { local, origin, gone };

// "local", "origin", "gone".
std::string_view reopen_source_name(ReopenSource source);

struct ReopenPlan {
  std::string branch;  // feature/<id>
  ReopenSource source;
};

// What a re-open of the task would do, asked before the builder is offered it:
// the reopenable-status refusal of reopen_archived_task, then the branch's
// source (origin only asked when there is no local branch; its failures are
// the errors of reopen_archived_task's check). Nothing is written.
Result<ReopenPlan> plan_reopen(const std::filesystem::path& repo_root, const records::StateJson& state,
                               std::string_view task_id, const worktree::GitTimeLimits& limits,
                               std::chrono::milliseconds remote_limit = worktree::kRemoteGitTimeLimit);

// Front-end command body: plan_reopen for task `id` of the open project.
Result<ReopenPlan> reopen_task_plan(state::AppState& state, std::string_view id);

// Front-end command: stops the task's sessions, reopens it, recreates its
// worktree, tells the front end and starts the implementer.
Result<records::TaskDetail> reopen_task(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id,
                                        const std::optional<std::string>& instructions);

// Checks the status and that feature/<id> exists here or on origin (fetching
// it when missing locally; each call to origin within `remote_limit`, counted on
// `limit_clock`, empty for the steady clock), loops the
// task back to implementation, appends "task_reopened" and writes state.json,
// then the task.md stage.
Result<void> reopen_archived_task(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                  std::string_view task_id, records::StateJson& state,
                                  const std::optional<std::string>& instructions, const worktree::GitTimeLimits& limits,
                                  std::chrono::milliseconds remote_limit = worktree::kRemoteGitTimeLimit,
                                  const platform::LimitClock& limit_clock = {});

}  // namespace korvane::commands::tasks
