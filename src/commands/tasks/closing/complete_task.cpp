// complete_task and mark_pull_request_merged, and the wrap-up after a completion.
#include "commands/tasks/closing/complete_task.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "commands/tasks/closing/closing_internal.h"
#include "config/config_file.h"
#include "logging/log.h"
#include "memory/memory_service.h"
#include "release/pull_request_records.h"
#include "task_store/task_event_queries.h"
#include "release/task_release.h"
#include "stage_pipeline/task_list/task_completion.h"
#include "state/state.h"
#include "sync/orchestrator_handle.h"
#include "task_store/closed_task.h"
#include "task_store/foreign_task.h"
#include "task_store/derived_status.h"
#include "task_store/load_task.h"
#include "task_store/state_edit.h"
#include "task_store/task_folder.h"
#include "stage_pipeline/task_readme/task_readme.h"
#include "telemetry/activation_milestones.h"
#include "base/rfc3339_instant.h"
#include "telemetry/telemetry.h"
#include "worktree/git_runner.h"
#include "worktree/metadata_fold.h"
#include "worktree/repo_queries.h"

namespace korvane::commands::tasks {
namespace {

constexpr std::string_view kNoPullRequestYet =
    "Cannot complete this task: it is in pull-request completion mode with a live worktree, but no pull request "
    "has been opened for it (no pull_request_opened or pull_request_merged event). Re-run release with an "
    "authenticated GitHub CLI (`gh auth login`) so korvane opens the pull request, or switch the project's "
    "completion mode to \"Merge automatically\" in Settings, then complete again.";

const nlohmann::json* newest_release_event(const records::StateJson& state) {
  return release::newest_event_of_type(state.events, {"pull_request_opened", "pull_request_merged", "worktree_merged"});
}

nlohmann::json completion_properties(std::string_view task_id, const records::StateJson& state,
                                     std::string_view created_at) {
  nlohmann::json properties = {{"task_id", task_id}};
  if (const nlohmann::json* event = newest_release_event(state)) {
    if (task_store::event_text(*event, "type") == "worktree_merged") {
      properties["completion_outcome"] = task_store::event_text(*event, "note") == "nothing_to_merge" ? "nothing_to_merge" : "merge";
    } else {
      properties["completion_outcome"] = "pull_request";
      properties["pr_url_recorded"] = true;
    }
  }
  if (auto created = parse_rfc3339(created_at)) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - *created);
    if (elapsed.count() > 0) properties["duration_ms"] = elapsed.count();
  }
  return properties;
}

bool merge_is_published(const std::filesystem::path& root, const std::string& base) {
  auto published = worktree::run_git_call(
      {.folder = root,
       .args = {"merge-base", "--is-ancestor", "refs/heads/" + base, "refs/remotes/origin/" + base}});
  return published && published->ok();
}

void commit_task_metadata(const std::filesystem::path& root, std::string_view task_id,
                          const records::StateJson& state) {
  if (worktree::korvane_dir_is_ignored(root)) {
    logging::log_debug(kTasksTarget, "[complete_task] local-only: skipping .korvane task-artifact commit");
    return;
  }
  const nlohmann::json* event = newest_release_event(state);
  const bool foldable = event != nullptr && task_store::event_text(*event, "type") == "worktree_merged" &&
                        task_store::event_text(*event, "note") != "nothing_to_merge" && event->contains("base_branch") &&
                        (*event)["base_branch"].is_string();
  const std::string base = foldable ? (*event)["base_branch"].get<std::string>() : std::string();
  // Rewriting a merge commit that origin already has would leave the local
  // base diverged from it, and its next push refused.
  if (!foldable || merge_is_published(root, base)) {
    commit_task_artifacts(root, task_id);
    return;
  }
  auto folded = worktree::fold_task_metadata_into_commit(root, task_id, base);
  if (!folded) {
    logging::log_warn(kTasksTarget, "[complete_task] metadata fold failed; falling back to standalone commit",
                      {{"error", folded.error()}});
    commit_task_artifacts(root, task_id);
  }
}

// Step 5: an opened pull request that no newer merge or close answers puts the
// task into awaiting_merge; nothing else happens then. One closed without a
// merge carries nothing: the task waiting behind it would wait for ever.
bool pull_request_pending(const records::StateJson& state) {
  return release::recorded_pull_request_state(state) == "opened";
}

// A pull request merged on the host moved origin's base, not the local one: the
// sync loop's pull brings the local base after it (a fast-forward when it is only
// behind) and recounts, so the status bar shows the base as it now stands.
void follow_merged_pull_request(state::AppState& state, const records::StateJson& completed) {
  const nlohmann::json* event = newest_release_event(completed);
  if (event == nullptr || task_store::event_text(*event, "type") != "pull_request_merged") return;
  auto held = state.sync_orchestrator.lock();
  if (held.poisoned() || !*held) return;
  // A closed channel means the loop has ended; the request is dropped.
  (void)(*held)->sender().send(sync::PullRequest{"pull_request_merged"});
}

}  // namespace

void commit_task_artifacts(const std::filesystem::path& repo_root, std::string_view task_id) {
  if (worktree::korvane_dir_is_ignored(repo_root)) {
    logging::log_debug(kTasksTarget, "[commit_task_artifacts] local-only: skipping .korvane task-artifact commit",
                       {{"task_id", task_id}});
    return;
  }
  const std::string path = ".korvane/tasks/" + std::string(task_id) + "/";
  auto added = worktree::run_git_call({.folder = repo_root, .args = {"add", "--", path}});
  if (!added || !added->ok()) return;
  auto staged = worktree::run_git_call({.folder = repo_root, .args = {"diff", "--cached", "--quiet", "--", path}});
  if (!staged || staged->ok()) return;
  (void)worktree::run_git_call(
      {.folder = repo_root,
       .args = {"commit", "-m", "chore(" + std::string(task_id) + "): commit task metadata", "--only", "--", path}});
}

void finish_task_completion(const platform::AppHandlePtr& app, state::AppState& state,
                            const std::filesystem::path& tasks_dir, std::string_view task_id,
                            const records::StateJson& completed, std::string_view created_at) {
  task_store::regenerate_readme(tasks_dir.parent_path());
  auto root = state.current_repo_path();
  if (root) commit_task_metadata(*root, task_id, completed);
  follow_merged_pull_request(state, completed);
  telemetry::track(state, "task.completed", completion_properties(task_id, completed, created_at));
  telemetry::plg_record_aha_moment(state, task_id);
  if (!root) return;
  auto port = state.mcp_port();
  auto token = state.mcp_token();
  memory::maybe_trigger_consolidation(app, *root, task_id, completed,
                                      port ? std::optional<std::uint16_t>(*port) : std::nullopt,
                                      token ? std::optional<std::string>(*token) : std::nullopt);
}

Result<records::TaskDetail> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_move(state, id));
  KORVANE_TRY(state.teardown_task_sessions(id));
  task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(folder));
  const std::string created_at = task.state.created_at;
  if (pull_request_pending(task.state)) {
    KORVANE_TRY(release::mark_awaiting_merge(folder, task));
    return task_store::load_task(folder);
  }
  auto root = state.current_repo_path();
  // The release takes one road or the other: a mode it cannot act on stops it before anything is done.
  if (root) {
    if (auto mode = config::valid_completion_mode(*root / ".korvane"); !mode) {
      return fail("Cannot complete this task: " + mode.error());
    }
  }
  if (root && release::pull_request_not_yet_opened(*root, task.state)) return fail(std::string(kNoPullRequestYet));
  if (root) {
    if (auto released = release::complete_task_release(*root, folder, id, task, app); !released) {
      std::error_code ignored;
      logging::log_error(kTasksTarget, "[complete_task] worktree cleanup state write failed; completion continues",
                         {{"error", released.error()}, {"task_dir_exists", std::filesystem::is_directory(folder, ignored)}});
    }
  }
  if (task.state.status == "awaiting_merge") return task_store::load_task(folder);
  if (root && release::pull_request_not_yet_opened(*root, task.state)) return fail(std::string(kNoPullRequestYet));
  // Refuses with ERR_RELEASE_BLOCKED: when the release's merge did not land.
  KORVANE_TRY(stage_pipeline::mark_task_completed(folder, task));
  const std::filesystem::path tasks_dir = folder.parent_path();
  finish_task_completion(app, state, tasks_dir, id, task.state, created_at);
  return task_store::load_task(folder);
}

Result<records::TaskDetail> mark_pull_request_merged(const platform::AppHandlePtr& app, state::AppState& state,
                                                     std::string_view id) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_change(state, id));
  task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(folder));
  const std::string created_at = task.state.created_at;
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(release::record_pr_merge(root, folder, id, task, app));
  finish_task_completion(app, state, folder.parent_path(), id, task.state, created_at);
  return task_store::load_task(folder);
}

}  // namespace korvane::commands::tasks
