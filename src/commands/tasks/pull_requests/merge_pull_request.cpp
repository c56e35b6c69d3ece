// Merging a task's pull request on the host, then recording and completing it.
#include <nlohmann/json.hpp>

#include "pipeline/release/completion/complete_task.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_host.h"
#include "commands/tasks/pull_requests/pull_request_internal.h"
#include "base/logging/log.h"
#include "pipeline/release/gh_cli.h"
#include "pipeline/release/pull_request_records.h"
#include "store/state/key_lock_map.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {

namespace {

// Merges a task's pull request on the host and brings the task's records in line with it.
// merge_pull_request resolves the paths, and merge_pr_and_complete does the work under a mutex per
// task folder, kept in the app state. Inside that lock the order is fixed: read the state, check
// it, merge, record, complete.
struct PullRequestRecordLocks {
  state::KeyLockMap<std::mutex> locks{"pull-request record locks poisoned"};
};

}  // namespace

// The key is the normalized path text, so "tasks/./a" and "tasks/a" share one mutex. Normalizing
// is purely lexical: a folder reached through a link would get a different lock.
Result<std::shared_ptr<std::mutex>> pull_request_record_lock(state::AppState& state,
                                                             const std::filesystem::path& task_folder) {
  return state.kept.get<PullRequestRecordLocks>().locks.get_or_insert(task_folder.lexically_normal().string());
}

namespace {

// A merge cannot be undone: the task must be waiting for it, and the pull
// request must be the one of the task's own branch.
Result<void> check_merge_is_the_tasks(const std::filesystem::path& root, std::uint64_t number,
                                      const records::StateJson& task, std::string_view task_id) {
  const std::string refused = "Cannot merge pull request #" + std::to_string(number) + ": ";
  // Tested before the host is asked, so a task in the wrong status costs no gh run.
  if (task.status != "awaiting_merge") {
    return fail(refused + "task status is '" + task.status + "', expected 'awaiting_merge'");
  }
  // Task "ab-12" may only merge a pull request whose head is "feature/ab-12"; the number alone
  // proves nothing about whose it is.
  const std::string branch = "feature/" + std::string(task_id);
  const auto viewed = KORVANE_TRY(release::view_pull_request(root, std::to_string(number)));
  // A failed lookup has already returned its own error; an empty result means the lookup worked
  // and found nothing.
  if (!viewed) return fail(refused + "the host has no such pull request");
  if (viewed->head_branch != branch) {
    return fail(refused + "its head branch is '" + viewed->head_branch + "', not the task's branch '" + branch + "'");
  }
  return {};
}

}  // namespace

Result<void> merge_pr_and_complete(const platform::AppHandlePtr& app, state::AppState& state,
                                   const std::filesystem::path& root, std::uint64_t number,
                                   const std::filesystem::path& task_folder, std::string_view task_id,
                                   const std::filesystem::path& tasks_dir) {
  {
    auto lock = KORVANE_TRY(pull_request_record_lock(state, task_folder));
    std::lock_guard held(*lock);
    // Read only once the lock is held: a second overlapping merge then sees the status the first
    // one left and is refused by the check below.
    task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(task_folder));
    KORVANE_TRY(check_merge_is_the_tasks(root, number, task.state, task_id));
    // Must precede the record, so a merge gh refuses leaves the task awaiting. If recording fails
    // afterwards, the error is returned although the host has merged; while the task still awaits
    // its merge, a later queue listing can pick that up.
    KORVANE_TRY(merge_pull_request_via_gh(root, number));
    // Copied before record_pr_merge is handed the edit, so completion gets the value as it was
    // read.
    const std::string created_at = task.state.created_at;
    KORVANE_TRY(release::record_pr_merge(root, task_folder, task_id, task, app));
    release::finish_task_completion(app, state, tasks_dir, task_id, task.state, created_at);
  }
  // The merge is done and recorded: a refresh of the remote-tracking refs that
  // fails changes nothing about that.
  if (auto fetched = git_fetch_origin(root); !fetched) {
    logging::log_warn(kPullRequestTarget, "[merge_pull_request] fetch after the merge failed",
                      {{"error", fetched.error()}});
  }
  return {};
}

Result<void> merge_pull_request(const platform::AppHandlePtr& app, state::AppState& state, std::string_view task_id,
                                std::uint64_t number) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  const std::filesystem::path tasks_dir = KORVANE_TRY(state.tasks_dir());
  return merge_pr_and_complete(app, state, root, number, folder, task_id, tasks_dir);
}

}  // namespace korvane::commands::tasks
