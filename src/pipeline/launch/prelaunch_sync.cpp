// The pre-launch steps in order: work-tree check, stale path, creation or
// sync, the review and release gate, the working folder.
#include "pipeline/launch/prelaunch_sync.h"

#include <string>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "store/config/config_file.h"
#include "store/config/config_settings.h"
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"
#include "pipeline/stage_pipeline/approval/sync_retry.h"
#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/task_worktree.h"
#include "git/worktree/worktree_create.h"

namespace korvane::agent_launch {
namespace {

namespace fs = std::filesystem;

bool is_git_work_tree(const fs::path& root, const worktree::GitTimeLimits& limits) {
  // Only the exact answer "true" counts. A bare repository answers "false", and any other answer
  // is treated the same way. A root that is a subfolder of a work tree passes.
  return worktree::git_answer({.folder = root, .args = {"rev-parse", "--is-inside-work-tree"}, .limits = limits}) ==
         "true";
}

bool exists(const fs::path& path) {
  std::error_code error;
  // The overload with an error code does not throw; a path whose status cannot be read counts as
  // missing.
  return fs::exists(path, error);
}

fs::path without_trailing_separator(fs::path path) {
  // Normalising keeps a trailing separator: "/r/x/." becomes "/r/x/", whose filename is empty, and
  // its parent is "/r/x". The relative-path test leaves a bare root such as "/" alone.
  path = path.lexically_normal();
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

// Step 2: a recorded path that is gone, or that is not the task's own, is forgotten.
Result<void> clear_stale_worktree(const fs::path& root, std::string_view task_id, const fs::path& task_folder,
                                  records::StateJson& state) {
  if (!state.worktree_path) return {};
  // A copy, because the reset below destroys the stored string and the event still has to name it.
  const std::string recorded = *state.worktree_path;
  if (is_own_task_worktree_path(root, task_id, recorded) && exists(recorded)) return {};
  const std::string now = now_iso8601();
  state.worktree_path.reset();
  // The base branch goes with the path, so the worktree made next chooses its base afresh and does
  // not inherit the old one.
  state.worktree_base_branch.reset();
  state.updated_at = now;
  state.events.push_back({{"type", "worktree_stale_cleared"}, {"timestamp", now}, {"missing_path", recorded}});
  // Saved before a new worktree is attempted, so if creation fails the stale path is already gone
  // from the file.
  return task_store::write_state_json(task_folder, state);
}

std::string base_branch_for_new_worktree(const fs::path& root, const records::StateJson& state,
                                         const worktree::GitTimeLimits& limits) {
  if (state.worktree_base_branch_override) {
    // An override of "  dev " gives "dev"; one of white space only counts as none and falls
    // through to the configuration.
    const std::string_view trimmed = trim_white_space(*state.worktree_base_branch_override);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // The current branch is handed over as a callable, so git is asked for it only if
  // resolve_base_branch calls it.
  return config::resolve_base_branch(root / ".korvane", [&] { return worktree::current_branch(root, limits); });
}

Result<void> create_task_worktree(const fs::path& root, std::string_view task_id, const fs::path& task_folder,
                                  records::StateJson& state, const platform::AppHandlePtr& app) {
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  const std::string base = base_branch_for_new_worktree(root, state, limits);
  // Nothing in `state` changes until this has succeeded, so a failed creation leaves the record as
  // it was.
  const worktree::WorktreeInfo created = KORVANE_TRY(
      worktree::create_worktree(root, task_id, base, config::stored_worktree_assets(root / ".korvane"), limits));
  const std::string now = now_iso8601();
  state.worktree_path = created.worktree_path.string();
  // Taken from the creation's result, not from `base`: this is the branch that later launches sync
  // against.
  state.worktree_base_branch = created.base_branch;
  state.updated_at = now;
  state.events.push_back({{"type", "worktree_created"},
                          {"timestamp", now},
                          {"path", created.worktree_path.string()},
                          {"branch", created.branch},
                          {"base_branch", created.base_branch}});
  // The assets that were not simply copied are told where the task's history shows them.
  if (!created.asset_notes.empty()) state.events.back()["asset_notes"] = created.asset_notes;
  return task_store::write_state_json(task_folder, state);
}

// Step 4: a failed or conflicting sync is only recorded; the prompt reports it.
Result<void> sync_task_worktree(const fs::path& root, std::string_view task_id, const fs::path& task_folder,
                                records::StateJson& state, const platform::AppHandlePtr& app) {
  // Without a recorded base there is nothing to sync against, and the launch goes on with the
  // worktree as it stands.
  if (!state.worktree_base_branch) return {};
  const std::string base = *state.worktree_base_branch;
  // The computed path can stand in for the recorded one, because clear_stale_worktree has just
  // dropped any record that names another folder.
  const fs::path worktree_dir = worktree::task_worktree_path(root, task_id);
  auto synced = worktree::sync_worktree_with_base(root, task_id, worktree_dir, base,
                                                  {.limits = state::services_of(app)->git_time_limits});
  if (synced)
    stage_pipeline::record_worktree_sync_result(state, task_id, base, *synced, app);
  else
    stage_pipeline::record_worktree_sync_failure(state, task_id, base, synced.error(), app);
  // Both outcomes are saved here, and only a failure of this write is returned to the caller.
  return task_store::write_state_json(task_folder, state);
}

// Step 5: review and release do not start on top of a conflict that is still owed.
Result<void> refuse_owed_conflict(const fs::path& root, std::string_view task_id, const fs::path& task_folder,
                                  records::StateJson& state, const platform::AppHandlePtr& app) {
  if (state.stage != "review" && state.stage != "release") return {};
  // The sync step has only recorded its outcome, so the gate asks again. Just two of the possible
  // answers refuse the launch, a conflict and a git tooling error; any other lets it go on.
  const auto pending = stage_pipeline::retry_pending_worktree_sync(root, task_id, task_folder, state, app);
  std::string base;
  std::string detail;
  if (const auto* conflict = std::get_if<stage_pipeline::SyncRetryConflict>(&pending)) {
    base = conflict->base_branch;
    detail = conflict->message;
  } else if (const auto* tooling = std::get_if<stage_pipeline::SyncRetryGitToolingError>(&pending)) {
    base = tooling->base_branch;
    detail = tooling->detail;
  } else {
    return {};
  }
  // Kept before the loop back moves the task, since the announcement has to name the stage it
  // left.
  const std::string from_stage = state.stage;
  // If this fails, its own error is returned and neither the announcement nor the sync-conflict
  // refusal below is made.
  KORVANE_TRY(stages::perform_loop_back(task_folder, state, records::LoopBackUser{},
                                        stage_pipeline::sync_retry_reason(pending), detail));
  // The text must begin with this prefix: ready_worktree in the stage launch tests for it to
  // decide whether to start the implementer. With base "main" it reads "ERR_SYNC_CONFLICT: feature
  // branch cannot auto-merge with main". A tooling error gets the same wording, its detail having
  // gone into the loop back.
  const std::string refused =
      std::string(error_prefix::kSyncConflict) + " feature branch cannot auto-merge with " + base;
  // The implementer is started by the launch this refuses.
  stages::announce_loop_back(app, task_id, from_stage, records::LoopBackUser{}, refused);
  return fail(refused + " — launch refused, task routed back to implementer.");
}

}  // namespace

bool is_own_task_worktree_path(const fs::path& root, std::string_view task_id, std::string_view recorded) {
  if (recorded.empty()) return false;
  // Both sides are normalised alike, so a trailing separator or a "." or ".." step does not
  // matter. Disk is not consulted, which is why clear_stale_worktree tests existence separately.
  return without_trailing_separator(fs::path(recorded)) ==
         without_trailing_separator(worktree::task_worktree_path(root, task_id));
}

Result<fs::path> sync_worktree_before_launch(const fs::path& root, std::string_view task_id,
                                             const fs::path& task_folder, records::StateJson& state,
                                             const platform::AppHandlePtr& app) {
  if (!is_git_work_tree(root, state::services_of(app)->git_time_limits)) return root;
  // Has to run before the branch below, which tells creation from sync by whether a path is still
  // recorded. A stale path left in place would be synced instead of replaced.
  KORVANE_TRY(clear_stale_worktree(root, task_id, task_folder, state));
  if (!state.worktree_path)
    KORVANE_TRY(create_task_worktree(root, task_id, task_folder, state, app));
  else
    KORVANE_TRY(sync_task_worktree(root, task_id, task_folder, state, app));
  // Runs after creation as well as after sync, so a new worktree does not bypass the gate.
  KORVANE_TRY(refuse_owed_conflict(root, task_id, task_folder, state, app));
  // The disk is checked once more, and the agent falls back to the project root if no worktree is
  // recorded or its folder is not there.
  if (state.worktree_path && exists(*state.worktree_path)) return fs::path(*state.worktree_path);
  return root;
}

}  // namespace korvane::agent_launch
