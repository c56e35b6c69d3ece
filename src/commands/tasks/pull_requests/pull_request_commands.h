// The pull-request command bodies: the queue of tasks awaiting their merge,
// merging one, and "Fix now" for one whose base branch moved on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "pipeline/release/pull_request_queue.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Answers `fix_now_integrate`, `merge_pull_request` and
// `list_pull_request_queue`; false for any other command. Runs on the shell's
// worker thread (gh, git and file work happen inside).
bool dispatch_pull_request_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply);

// "Fix now": stops the task's sessions, loops it back to implementation with
// reason "integrate_base", emits `korvane:looped-back` and starts the
// implementer (a failed start is only logged). Refuses a task not awaiting its
// merge before anything is stopped.
Result<void> fix_now_integrate(const platform::AppHandlePtr& app, state::AppState& state, std::string_view task_id,
                               const std::optional<std::string>& base_ref_name);

// Merges pull request `number` with gh, then records the merge and completes
// the task (merge_pr_and_complete). Nothing is merged unless the task awaits
// its merge and gh reports feature/<task_id> as the pull request's head branch.
Result<void> merge_pull_request(const platform::AppHandlePtr& app, state::AppState& state, std::string_view task_id,
                                std::uint64_t number);

// The queue: empty without running gh when no task awaits its merge; else the
// open listing matched to the tasks, pull requests closed unmerged (or
// reopened after their close) recorded.
Result<std::vector<release::PullRequestQueueEntry>> list_pull_request_queue(const platform::AppHandlePtr& app,
                                                                            state::AppState& state);

// Rows of the listed pull requests (listing order), then a "CLOSED" or
// "UNKNOWN" row per other task; a task whose pull request was merged on the
// host is recorded and completed and gets no row. Errors: "`gh pr list`
// returned unparseable JSON: {e}", a failed lookup, a failed merge record.
Result<std::vector<release::PullRequestQueueEntry>> build_pull_request_queue(
    const std::vector<release::AwaitingMergeTask>& tasks, std::string_view listing, const std::filesystem::path& root,
    const std::filesystem::path& tasks_dir, const platform::AppHandlePtr& app, state::AppState& state);

// The reply of `list_pull_request_queue`: the rows' JSON forms as one array.
std::string serialize_pull_request_queue(const std::vector<release::PullRequestQueueEntry>& entries);

// Under the task's record lock: read the state, refuse ("Cannot merge pull
// request #{n}: task status is '{status}', expected 'awaiting_merge'", "...:
// the host has no such pull request", "...: its head branch is '{head}', not
// the task's branch 'feature/{id}'"), gh merge, record_pr_merge,
// finish_task_completion; the first error is the result. Then `git fetch
// origin`, whose failure is only a warning.
Result<void> merge_pr_and_complete(const platform::AppHandlePtr& app, state::AppState& state,
                                   const std::filesystem::path& root, std::uint64_t number,
                                   const std::filesystem::path& task_folder, std::string_view task_id,
                                   const std::filesystem::path& tasks_dir);

}  // namespace korvane::commands::tasks
