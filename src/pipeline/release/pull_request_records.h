// A task's side of its pull request, kept in its state.json event log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "pipeline/release/gh_cli.h"
#include "store/task_store/state_edit.h"

namespace korvane::release {

// At the release hand-off in pull-request mode: finds or opens the pull
// request of feature/<id> (base: worktreeBaseBranch), records it unless the
// newest pull-request event is an opened one with that URL, puts the task on the release stage
// (task.md first, when it exists) and marks it awaiting_merge. The URL.
Result<std::string> open_release_pull_request(PullRequestCli& cli, const std::filesystem::path& task_folder,
                                              task_store::StateEdit& edit, std::string_view task_id,
                                              const std::filesystem::path& repo_root, std::string_view body);

// Status "awaiting_merge" with the event "task_awaiting_merge" (pr_url of the
// newest opened pull request), state.json written with the edit's other
// changes, then the task.md front matter status; a task that already awaits
// its merge only has the edit's other changes written.
Result<void> mark_awaiting_merge(const std::filesystem::path& task_folder, task_store::StateEdit& edit);

// Refuses unless the status is "awaiting_merge" ("Cannot record PR merge: task
// status is '{status}', expected 'awaiting_merge'"); appends
// "pull_request_merged" and writes it, releases the task (complete_task_release)
// and completes it (mark_task_completed). Errors of each step are returned.
Result<void> record_pr_merge(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                             std::string_view task_id, task_store::StateEdit& edit, const platform::AppHandlePtr& app);

// For an awaiting_merge task whose newest pull-request event is not already a
// closed or merged one: appends "pull_request_closed" and writes the state.
// True when an event was written.
Result<bool> record_pr_closed(const std::filesystem::path& task_folder, task_store::StateEdit& edit,
                              const std::optional<std::string>& url);

// For an awaiting_merge task whose newest pull-request event is a close: the
// host lists its pull request open again (reopened there), so a new
// "pull_request_opened" with `url` is appended and the state written, and the
// task waits on it as before. True when an event was written.
Result<bool> record_pr_reopened(const std::filesystem::path& task_folder, task_store::StateEdit& edit,
                                const std::string& url);

// The task records a worktree base branch, the configured completion mode is
// exactly "pull_request", and no pull request is open or merged on record:
// none was opened, or the newest one was closed without a merge (a closed pull
// request never carries the task; the next release opens a new one).
bool pull_request_not_yet_opened(const std::filesystem::path& repo_root, const records::StateJson& state);

}  // namespace korvane::release
