// The pull-request events of a task: waiting for the merge, merged, closed.
#include "pipeline/release/pull_request_records.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "store/config/config_file.h"
#include "pipeline/release/merge_outcome.h"
#include "pipeline/release/pull_request_resolver.h"
#include "store/task_store/task_event_queries.h"
#include "pipeline/release/task_release.h"
#include "pipeline/stage_pipeline/task_list/task_completion.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_document_write.h"

namespace korvane::release {
namespace {

// Events carry the pull request under `pr_url`, left out when none is known.
nlohmann::json pull_request_event(std::string_view type, const std::string& timestamp,
                                  const std::optional<std::string>& url) {
  // `actor` is written as null rather than left out. The "pull_request_opened" events are built
  // separately below and carry their address under `url`, together with `base_branch`.
  nlohmann::json event = {{"type", type}, {"timestamp", timestamp}, {"actor", nullptr}};
  if (url) event["pr_url"] = *url;
  return event;
}

}  // namespace

Result<std::string> open_release_pull_request(PullRequestCli& cli, const std::filesystem::path& task_folder,
                                              task_store::StateEdit& edit, std::string_view task_id,
                                              const std::filesystem::path& repo_root, std::string_view body) {
  records::StateJson& state = edit.state;
  const std::string branch = "feature/" + std::string(task_id);
  const std::optional<std::string> base = state.worktree_base_branch;
  const std::string title = task_title_with_type_prefix(repo_root, task_id, task_id);
  // Runs before the state is touched, so a failure here leaves the edit as it was.
  const std::string url = KORVANE_TRY(resolve_or_open_pull_request(cli, branch, base, title, body, std::nullopt));
  nlohmann::json opened = {{"type", "pull_request_opened"},
                           {"timestamp", now_iso8601()},
                           {"url", url},
                           {"base_branch", base ? nlohmann::json(*base) : nlohmann::json(nullptr)}};
  // The task's figures come from its diff, as a merge here records them: what the pull request
  // proposes is the branch since it left the base.
  // The figures are two local diffs; the review hand-off that opens the pull
  // request holds no services to take limits from.
  if (base) add_branch_figures(opened, repo_root, *base, branch, worktree::GitTimeLimits{});
  // A pull request closed since it was recorded is recorded anew, even under the
  // same URL (reopened on the host): the log must say it is open again.
  if (recorded_pull_request_state(state) != "opened" || latest_pull_request_url(state) != url) {
    state.events.push_back(std::move(opened));
  }
  // Set in memory only; `mark_awaiting_merge` below writes it along with the opened event, even
  // for a task that already awaits its merge.
  state.stage = "release";
  std::error_code error;
  // A task without task.md skips this step, and the `error_code` form answers false instead of
  // throwing. A failed update returns before state.json is written here.
  if (std::filesystem::is_regular_file(task_folder / "task.md", error)) {
    KORVANE_TRY(task_store::set_task_md_field(task_folder, "release"));
  }
  KORVANE_TRY(mark_awaiting_merge(task_folder, edit));
  return url;
}

Result<void> mark_awaiting_merge(const std::filesystem::path& task_folder, task_store::StateEdit& edit) {
  bool marked = false;
  // The callback judges the state it is handed and answers whether it changed it; `marked` carries
  // that answer out to the task.md step.
  KORVANE_TRY(task_store::write_state_edit(task_folder, edit, [&](records::StateJson& state) -> Result<bool> {
    if (state.status == "awaiting_merge") return false;
    const std::string now = now_iso8601();
    state.status = "awaiting_merge";
    state.updated_at = now;
    // Reads the URL from the log, so callers must append their "pull_request_opened" event before
    // they call this function.
    state.events.push_back(pull_request_event("task_awaiting_merge", now, latest_pull_request_url(state)));
    marked = true;
    return true;
  }));
  // A task that was already waiting gets no second event, and its task.md is left alone.
  if (!marked) return {};
  return task_store::set_task_md_status(task_folder, "awaiting_merge");
}

Result<void> record_pr_merge(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                             std::string_view task_id, task_store::StateEdit& edit, const platform::AppHandlePtr& app) {
  records::StateJson& state = edit.state;
  // Checked before anything is changed, so a refused call leaves neither an event nor a new
  // timestamp behind.
  if (state.status != "awaiting_merge") {
    return fail("Cannot record PR merge: task status is '" + state.status + "', expected 'awaiting_merge'");
  }
  const std::string now = now_iso8601();
  state.events.push_back(pull_request_event("pull_request_merged", now, latest_pull_request_url(state)));
  state.updated_at = now;
  // Written before the release starts, so the merge is on record even if one of the next two steps
  // fails.
  KORVANE_TRY(task_store::write_state_edit(task_folder, edit));
  KORVANE_TRY(complete_task_release(repo_root, task_folder, task_id, edit, app));
  // Reached only once the release has succeeded; a failed release never marks the task completed
  // here.
  return stage_pipeline::mark_task_completed(task_folder, edit);
}

Result<bool> record_pr_closed(const std::filesystem::path& task_folder, task_store::StateEdit& edit,
                              const std::optional<std::string>& url) {
  // The write succeeds with or without a new event, so this flag is what tells the caller which of
  // the two happened.
  bool recorded = false;
  KORVANE_TRY(task_store::write_state_edit(task_folder, edit, [&](records::StateJson& state) -> Result<bool> {
    if (state.status != "awaiting_merge") return false;
    // Only the newest of the three types counts. After opened, closed a second close is ignored;
    // after opened, closed, opened it is recorded again. With no such event at all the close is
    // recorded too.
    const nlohmann::json* newest =
        newest_event_of_type(state.events, {"pull_request_opened", "pull_request_merged", "pull_request_closed"});
    if (newest != nullptr && (*newest)["type"] != "pull_request_opened") return false;
    const std::string now = now_iso8601();
    // The caller's URL takes precedence, and the recorded one fills in when none was given.
    state.events.push_back(pull_request_event("pull_request_closed", now, url ? url : latest_pull_request_url(state)));
    state.updated_at = now;
    recorded = true;
    return true;
  }));
  return recorded;
}

Result<bool> record_pr_reopened(const std::filesystem::path& task_folder, task_store::StateEdit& edit,
                                const std::string& url) {
  bool recorded = false;
  KORVANE_TRY(task_store::write_state_edit(task_folder, edit, [&](records::StateJson& state) -> Result<bool> {
    // Demanding a recorded close keeps repeated calls from piling up events: the first call
    // appends an opened event, which then is the newest, so the next call answers false.
    if (state.status != "awaiting_merge" || recorded_pull_request_state(state) != "closed") return false;
    const std::string now = now_iso8601();
    const std::optional<std::string>& base = state.worktree_base_branch;
    // Has the same basic keys as the event of `open_release_pull_request`, with `url` instead of
    // `pr_url`, but without diff figures. The status stays "awaiting_merge", so only the log and
    // the timestamp change.
    state.events.push_back({{"type", "pull_request_opened"},
                            {"timestamp", now},
                            {"url", url},
                            {"base_branch", base ? nlohmann::json(*base) : nlohmann::json(nullptr)}});
    state.updated_at = now;
    recorded = true;
    return true;
  }));
  return recorded;
}

bool pull_request_not_yet_opened(const std::filesystem::path& repo_root, const records::StateJson& state) {
  // A task without a recorded base branch answers false before the configuration is read.
  if (!state.worktree_base_branch) return false;
  if (config::configured_completion_mode(repo_root / ".korvane") != "pull_request") return false;
  const std::optional<std::string_view> recorded = recorded_pull_request_state(state);
  // With the two tests above passed, no record or "closed" gives true, while "opened" or a
  // recorded merge gives false.
  return !recorded || *recorded == "closed";
}

}  // namespace korvane::release
