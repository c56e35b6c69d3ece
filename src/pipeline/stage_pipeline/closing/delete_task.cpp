// delete_task and the removal of a task folder.
#include "pipeline/stage_pipeline/closing/delete_task.h"

#include <nlohmann/json.hpp>

#include "agents/pty/run_history_file.h"
#include "agents/session_ledger/session_ledger.h"
#include "base/io_error.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "platform/tree_ops.h"
#include "records/task_id/task_id.h"
#include "pipeline/stage_pipeline/closing/closing_internal.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/worktree_remove.h"

namespace korvane::stage_pipeline {
namespace {

// Under the ledger mutex as every write of the ledger in this process, and under the
// ledger's keyed lock inside the removal, so an agent's row appended meanwhile stays.
void remove_task_ledger_rows(state::AppState& state, const std::filesystem::path& root, std::string_view id) {
  auto removed = [&]() -> Result<std::size_t> {
    auto held = KORVANE_TRY(state.session_ledger_mutex.lock_or_fail("session_ledger_mutex poisoned: "));
    return session_ledger::remove_task_ledger_rows(root, id);
  }();
  if (!removed)
    logging::log_warn(kTasksTarget, "[delete_task] session ledger rows not removed", {{"error", removed.error()}});
}

}  // namespace

Result<void> remove_task_dir(const std::filesystem::path& task_folder) {
  std::error_code error;
  // A link in place of the folder is not a task folder: nothing behind it is deleted.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(task_folder, error))) {
    return fail("Task directory not found: " + task_folder.filename().string());
  }
  if (auto removed = platform::remove_tree_no_follow(task_folder); !removed) {
    return fail("Failed to delete task directory: " + removed.error());
  }
  return {};
}

Result<void> delete_task(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id) {
  KORVANE_TRY(validate_task_id(id));
  const std::filesystem::path tasks_dir = KORVANE_TRY(state.tasks_dir());
  // A link on the way to the folder (the tasks folder itself, say) would carry the removal outside the store.
  KORVANE_TRY(task_store::refuse_linked_task(tasks_dir / std::string(id), id));
  KORVANE_TRY(state.teardown_task_sessions(id));
  if (auto root = state.current_repo_path()) {
    const worktree::RemovalOptions options{.delete_branch = true, .limits = state.services()->git_time_limits};
    if (auto removed = worktree::remove_worktree(*root, id, options); !removed) {
      logging::log_warn(kTasksTarget, "[delete_task] worktree remove failed", {{"error", removed.error()}});
    }
    // After the teardown, whose ended sessions have written their last output.
    pty::remove_owner_kept_histories(*root, id);
    // After the kept histories, which are found by the task's rows.
    remove_task_ledger_rows(state, *root, id);
  }
  KORVANE_TRY(remove_task_dir(tasks_dir / std::string(id)));
  sync::request_commit_after_task_removal(state, id, "delete " + std::string(id));
  if (app) emit_to_frontend(app, "korvane:task-deleted", {{"taskId", id}});
  telemetry::track(state, "task.deleted", {{"task_id", id}});
  return {};
}

}  // namespace korvane::stage_pipeline
