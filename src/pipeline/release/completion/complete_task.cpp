// The completion road and the wrap-up after a completion.
#include "pipeline/release/completion/complete_task.h"

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "store/config/config_file.h"
#include "base/logging/log.h"
#include "store/memory/memory_service.h"
#include "pipeline/release/pull_request_records.h"
#include "pipeline/release/task_release.h"
#include "pipeline/stage_pipeline/task_list/task_completion.h"
#include "pipeline/stage_pipeline/task_readme/task_readme.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/orchestrator_handle.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_event_queries.h"
#include "services/telemetry/activation_milestones.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/metadata_fold.h"
#include "git/worktree/repo_queries.h"

namespace korvane::release {
namespace {

constexpr std::string_view kTasksTarget = "korvane_lib::commands::tasks";

constexpr std::string_view kNoPullRequestOpened =
    "Cannot complete this task: it is in pull-request completion mode with a live worktree, but no pull request "
    "has been opened for it (no pull_request_opened or pull_request_merged event). Re-run release with an "
    "authenticated GitHub CLI (`gh auth login`) so korvane opens the pull request, or switch the project's "
    "completion mode to \"Merge automatically\" in Settings, then complete again.";

const nlohmann::json* newest_release_event(const records::StateJson& state) {
  return newest_event_of_type(state.events, {"pull_request_opened", "pull_request_merged", "worktree_merged"});
}

nlohmann::json completion_properties(std::string_view task_id, const records::StateJson& state,
                                     std::string_view created_at) {
  nlohmann::json properties = {{"task_id", task_id}};
  if (const nlohmann::json* event = newest_release_event(state)) {
    if (task_store::event_text(*event, "type") == "worktree_merged") {
      properties["completion_outcome"] =
          task_store::event_text(*event, "note") == "nothing_to_merge" ? "nothing_to_merge" : "merge";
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

bool merge_is_published(const std::filesystem::path& root, const std::string& base,
                        const worktree::GitTimeLimits& limits) {
  auto published = worktree::run_git_call(
      {.folder = root,
       .args = {"merge-base", "--is-ancestor", "refs/heads/" + base, "refs/remotes/origin/" + base},
       .limits = limits});
  return published && published->ok();
}

void commit_task_metadata(const std::filesystem::path& root, std::string_view task_id, const records::StateJson& state,
                          const worktree::GitTimeLimits& limits) {
  if (worktree::korvane_dir_is_ignored(root, limits)) {
    logging::log_debug(kTasksTarget, "[complete_task] local-only: skipping .korvane task-artifact commit");
    return;
  }
  const nlohmann::json* event = newest_release_event(state);
  const bool foldable = event != nullptr && task_store::event_text(*event, "type") == "worktree_merged" &&
                        task_store::event_text(*event, "note") != "nothing_to_merge" &&
                        event->contains("base_branch") && (*event)["base_branch"].is_string();
  const std::string base = foldable ? (*event)["base_branch"].get<std::string>() : std::string();
  // Rewriting a merge commit that origin already has would leave the local
  // base diverged from it, and its next push refused.
  if (!foldable || merge_is_published(root, base, limits)) {
    commit_task_artifacts(root, task_id, limits);
    return;
  }
  auto folded = worktree::fold_task_metadata_into_commit(
      root, task_id, base, {.wait_limit = worktree::default_sync_lock_wait(limits)}, limits);
  if (!folded) {
    logging::log_warn(kTasksTarget, "[complete_task] metadata fold failed; falling back to standalone commit",
                      {{"error", folded.error()}});
    commit_task_artifacts(root, task_id, limits);
  }
}

// An opened pull request that no newer merge or close answers puts the task
// into awaiting_merge; nothing else happens then. One closed without a merge
// carries nothing: the task waiting behind it would wait for ever.
bool pull_request_pending(const records::StateJson& state) { return recorded_pull_request_state(state) == "opened"; }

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

// The release takes one road or the other: a mode it cannot act on stops it
// before anything is done.
Result<void> usable_completion_mode(const std::optional<std::filesystem::path>& root) {
  if (!root) return {};
  if (auto mode = config::valid_completion_mode(*root / ".korvane"); !mode) {
    return fail("Cannot complete this task: " + mode.error());
  }
  return {};
}

// Pull-request mode with a live worktree and no pull request to wait for.
Result<void> refuse_without_pull_request(const std::optional<std::filesystem::path>& root,
                                         const records::StateJson& state) {
  if (root && pull_request_not_yet_opened(*root, state)) return fail(std::string(kNoPullRequestOpened));
  return {};
}

void release_task(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                  const std::filesystem::path& task_folder, std::string_view task_id, task_store::StateEdit& task) {
  if (auto released = complete_task_release(root, task_folder, task_id, task, app); !released) {
    std::error_code ignored;
    logging::log_error(
        kTasksTarget, "[complete_task] worktree cleanup state write failed; completion continues",
        {{"error", released.error()}, {"task_dir_exists", std::filesystem::is_directory(task_folder, ignored)}});
  }
}

}  // namespace

void commit_task_artifacts(const std::filesystem::path& repo_root, std::string_view task_id,
                           const worktree::GitTimeLimits& limits) {
  if (worktree::korvane_dir_is_ignored(repo_root, limits)) {
    logging::log_debug(kTasksTarget, "[commit_task_artifacts] local-only: skipping .korvane task-artifact commit",
                       {{"task_id", task_id}});
    return;
  }
  const std::string path = ".korvane/tasks/" + std::string(task_id) + "/";
  auto added = worktree::run_git_call({.folder = repo_root, .args = {"add", "--", path}, .limits = limits});
  if (!added || !added->ok()) return;
  auto staged = worktree::run_git_call(
      {.folder = repo_root, .args = {"diff", "--cached", "--quiet", "--", path}, .limits = limits});
  if (!staged || staged->ok()) return;
  (void)worktree::run_git_call(
      {.folder = repo_root,
       .args = {"commit", "-m", "chore(" + std::string(task_id) + "): commit task metadata", "--only", "--", path},
       .limits = limits});
}

void finish_task_completion(const platform::AppHandlePtr& app, state::AppState& state,
                            const std::filesystem::path& tasks_dir, std::string_view task_id,
                            const records::StateJson& completed, std::string_view created_at) {
  task_store::regenerate_readme(state, tasks_dir.parent_path());
  auto root = state.current_repo_path();
  if (root) commit_task_metadata(*root, task_id, completed, state.services()->git_time_limits);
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

Result<CompletionOutcome> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        ReleaseStep release_step) {
  const bool releases = release_step == ReleaseStep::run_release;
  // The release removes the worktree: its terminals go first, not only stop.
  if (releases) {
    KORVANE_TRY(state.teardown_task_sessions(task_id));
  } else {
    KORVANE_TRY(state.stop_task_sessions(task_id));
  }
  task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(task_folder));
  const std::string created_at = task.state.created_at;
  if (pull_request_pending(task.state)) {
    KORVANE_TRY(mark_awaiting_merge(task_folder, task));
    return CompletionOutcome::awaiting_merge;
  }
  // A completed task is never released a second time: the gate's refusal
  // ("Task is already completed") answers it before the release is reached.
  if (task.state.status == "completed") {
    KORVANE_TRY(stage_pipeline::mark_task_completed(task_folder, task));
    return CompletionOutcome::completed;
  }
  std::optional<std::filesystem::path> root;
  if (auto known = state.current_repo_path()) root = std::move(*known);
  if (releases) {
    KORVANE_TRY(usable_completion_mode(root));
  }
  KORVANE_TRY(refuse_without_pull_request(root, task.state));
  // A task that waited for its pull request and now has it merged goes on to
  // completion; one the release has just handed to a pull request waits.
  const bool was_awaiting_merge = task.state.status == "awaiting_merge";
  if (releases && root) release_task(app, *root, task_folder, task_id, task);
  if (task.state.status == "awaiting_merge" && (!was_awaiting_merge || pull_request_pending(task.state))) {
    return CompletionOutcome::awaiting_merge;
  }
  KORVANE_TRY(refuse_without_pull_request(root, task.state));
  // Refuses with ERR_RELEASE_BLOCKED: when the release's merge did not land.
  KORVANE_TRY(stage_pipeline::mark_task_completed(task_folder, task));
  finish_task_completion(app, state, task_folder.parent_path(), task_id, task.state, created_at);
  return CompletionOutcome::completed;
}

}  // namespace korvane::release
