// The pull-request queue: the tasks awaiting their merge, matched to gh's open
// listing; pull requests merged, closed or reopened on the host are recorded on
// the way.
#include <mutex>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "pipeline/release/completion/complete_task.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_host.h"
#include "commands/tasks/pull_requests/pull_request_internal.h"
#include "records/task_id/task_id.h"
#include "pipeline/release/gh_cli.h"
#include "pipeline/release/pull_request_records.h"
#include "store/state/state.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {
namespace {

// The id comes from a state.json that peers sync: it is checked before it
// names a folder, so "../x" can never point outside the store, and the folder
// it names is refused when it is reached through a link.
Result<std::filesystem::path> waiting_task_folder(const std::filesystem::path& tasks_dir, const std::string& task_id) {
  KORVANE_TRY(validate_task_id(task_id));
  const std::filesystem::path folder = tasks_dir / task_id;
  KORVANE_TRY(task_store::refuse_linked_task(folder, task_id));
  return folder;
}

// A merge found on the host completes the task. Under the record lock the state
// is read afresh: a task a concurrent merge already took out of awaiting_merge
// is left alone instead of being recorded twice.
Result<void> complete_merged_on_host(const platform::AppHandlePtr& app, state::AppState& state,
                                     const std::filesystem::path& root, const std::filesystem::path& tasks_dir,
                                     const std::string& task_id) {
  const std::filesystem::path folder = KORVANE_TRY(waiting_task_folder(tasks_dir, task_id));
  auto lock = KORVANE_TRY(pull_request_record_lock(state, folder));
  std::lock_guard held(*lock);
  task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(folder));
  if (task.state.status != "awaiting_merge") return {};
  const std::string created_at = task.state.created_at;
  KORVANE_TRY(release::record_pr_merge(root, folder, task_id, task, app));
  release::finish_task_completion(app, state, tasks_dir, task_id, task.state, created_at);
  return {};
}

// Best effort, under the record lock so two polls at once write one event: the
// waiting task's state read afresh, handed to `record`.
template <class Record>
void record_under_lock(state::AppState& state, const std::filesystem::path& tasks_dir, const std::string& task_id,
                       Record record) {
  auto folder = waiting_task_folder(tasks_dir, task_id);
  if (!folder) return;
  auto lock = pull_request_record_lock(state, *folder);
  if (!lock) return;
  std::lock_guard held(**lock);
  auto task = task_store::read_state_edit(*folder);
  if (task) (void)record(*folder, *task);
}

void record_closed(state::AppState& state, const std::filesystem::path& tasks_dir,
                   const release::PullRequestQueueEntry& entry) {
  record_under_lock(state, tasks_dir, entry.task_id,
                    [&](const std::filesystem::path& folder, task_store::StateEdit& task) {
                      return release::record_pr_closed(folder, task, entry.pr_url);
                    });
}

// A pull request the host lists open again after the task recorded its close
// (reopened there) carries the task once more.
void record_reopened(state::AppState& state, const std::filesystem::path& tasks_dir,
                     const release::PullRequestQueueEntry& entry) {
  if (!entry.pr_url || entry.pr_url->empty()) return;
  record_under_lock(state, tasks_dir, entry.task_id,
                    [&](const std::filesystem::path& folder, task_store::StateEdit& task) {
                      return release::record_pr_reopened(folder, task, *entry.pr_url);
                    });
}

}  // namespace

Result<std::vector<release::PullRequestQueueEntry>> build_pull_request_queue(
    const std::vector<release::AwaitingMergeTask>& tasks, std::string_view listing, const std::filesystem::path& root,
    const std::filesystem::path& tasks_dir, const platform::AppHandlePtr& app, state::AppState& state) {
  auto parsed = codec::parse_json(listing);
  if (!parsed) return fail("`gh pr list` returned unparseable JSON: " + parsed.error().message);
  if (!parsed->is_array()) return fail("`gh pr list` returned unparseable JSON: expected an array");
  std::unordered_set<std::string> matched;
  std::vector<release::PullRequestQueueEntry> entries;
  for (const nlohmann::json& pr : *parsed) {
    if (!pr.is_object()) continue;
    auto head = pr.find("headRefName");
    if (head == pr.end() || !head->is_string() || head->get_ref<const std::string&>().empty()) continue;
    for (const release::AwaitingMergeTask& task : tasks) {
      if (task.branch != head->get_ref<const std::string&>()) continue;
      matched.insert(task.task_id);
      entries.push_back(release::pull_request_queue_entry(task, pr));
      break;
    }
  }
  for (const release::AwaitingMergeTask& task : tasks) {
    if (matched.contains(task.task_id)) continue;
    auto viewed = KORVANE_TRY(release::view_pull_request(root, task.branch));
    // The url the host reported wins over the one the task recorded.
    const std::optional<std::string> url = viewed && viewed->url ? viewed->url : task.pr_url;
    const release::UnlistedPullRequestState verdict =
        release::classify_unlisted_pull_request(viewed ? std::optional<std::string>(viewed->state) : std::nullopt, url);
    if (auto* closed = std::get_if<release::UnlistedClosed>(&verdict)) {
      entries.push_back(release::placeholder_queue_entry(task, "CLOSED", closed->url));
    } else if (auto* unknown = std::get_if<release::UnlistedUnknown>(&verdict)) {
      entries.push_back(release::placeholder_queue_entry(task, "UNKNOWN", unknown->url));
    } else {
      KORVANE_TRY(complete_merged_on_host(app, state, root, tasks_dir, task.task_id));
    }
  }
  return entries;
}

Result<std::vector<release::PullRequestQueueEntry>> list_pull_request_queue(const platform::AppHandlePtr& app,
                                                                            state::AppState& state) {
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  const std::filesystem::path tasks_dir = KORVANE_TRY(state.tasks_dir());
  const std::vector<release::AwaitingMergeTask> tasks = release::collect_awaiting_merge_tasks(tasks_dir);
  // Without a waiting task gh is never started, so a missing CLI costs nothing.
  if (tasks.empty()) return std::vector<release::PullRequestQueueEntry>{};
  const std::string listing = KORVANE_TRY(list_open_pull_requests(root));
  std::vector<release::PullRequestQueueEntry> entries =
      KORVANE_TRY(build_pull_request_queue(tasks, listing, root, tasks_dir, app, state));
  for (const release::PullRequestQueueEntry& entry : entries) {
    if (entry.pr_state == "CLOSED") record_closed(state, tasks_dir, entry);
    if (entry.pr_state == "OPEN") record_reopened(state, tasks_dir, entry);
  }
  return entries;
}

std::string serialize_pull_request_queue(const std::vector<release::PullRequestQueueEntry>& entries) {
  std::string text = "[";
  for (const release::PullRequestQueueEntry& entry : entries) {
    if (text.size() > 1) text += ',';
    text += release::serialize_pull_request_queue_entry(entry);
  }
  return text + "]";
}

}  // namespace korvane::commands::tasks
