// revert_task_to_backlog: the task is cancelled and becomes a backlog item again.
#include "commands/tasks/closing/revert_task.h"

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_commit.h"
#include "pipeline/backlog/backlog_from_task.h"
#include "base/time_text.h"
#include "pipeline/stage_pipeline/closing/cancel_task.h"
#include "commands/tasks/closing/closing_internal.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands::tasks {
namespace {

using stage_pipeline::cleanup_worktree_on_revert;

// Cancels an active or paused task and puts its work back as a backlog item. Sessions are torn
// down first, then state.json and the status in task.md are changed, and a failure up to that
// point is returned. From there on the task counts as cancelled, so worktree cleanup and the
// backlog item merely log their failures. The front-end event, the commit requests and the
// telemetry follow in either case.
Result<void> revert_in_memory(records::StateJson& state) {
  if (state.status != "active" && state.status != "paused") {
    return fail("Cannot revert task: status is '" + state.status + "' (only active or paused tasks can be reverted)");
  }
  const std::string now = now_iso8601();
  // The event is built before the status is overwritten: a paused task gets previous_status
  // "paused" and then becomes "cancelled".
  state.events.push_back({{"type", "task_reverted_to_backlog"},
                          {"timestamp", now},
                          {"previous_status", state.status},
                          {"actor", nullptr}});
  state.status = "cancelled";
  state.cancelled_at = now;
  state.updated_at = now;
  return {};
}

}  // namespace

Result<void> revert_task_to_backlog(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id,
                                    bool delete_branch) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_change(state, id));
  KORVANE_TRY(state.teardown_task_sessions(id));
  KORVANE_TRY(task_store::read_state_json(folder));
  // The status rule is applied inside the update, to the state being changed. The returned copy is
  // the cancelled state, which the worktree cleanup works with.
  records::StateJson task = KORVANE_TRY(task_store::update_state_json(folder, revert_in_memory));
  KORVANE_TRY(task_store::set_task_md_status(folder, "cancelled"));
  // Without an open repository there is no worktree to look for, and the revert carries on.
  if (auto root = state.current_repo_path()) {
    if (auto cleaned =
            cleanup_worktree_on_revert(*root, folder, id, task, delete_branch, state.services()->git_time_limits);
        !cleaned) {
      logging::log_warn(kTasksTarget, "[revert_task] worktree cleanup state write failed",
                        {{"error", cleaned.error()}});
    }
  }
  auto item = backlog::synthesize_backlog_item_from_task(state, folder, id);
  if (!item) {
    logging::log_warn(kTasksTarget, "[revert_task] return to backlog failed", {{"error", item.error()}});
  } else {
    // A second update is needed because the item's id exists only now. It sets one field on the
    // current state, so what the worktree cleanup stored is kept, and does not write back the
    // older copy in task.
    auto stored = task_store::update_state_json(folder, [&](records::StateJson& current) -> Result<void> {
      current.reverted_backlog_item_id = *item;
      return {};
    });
    if (!stored) {
      logging::log_warn(kTasksTarget, "[revert_task] persist reverted backlog item id failed",
                        {{"error", stored.error()}});
    }
  }
  // Sent even when no item could be made. Without an app handle the event is skipped and the
  // commits are still requested.
  if (app) emit_to_frontend(app, "korvane:backlog-changed", nullptr);
  const std::string message = "revert " + std::string(id) + " to backlog";
  sync::request_commit_after_task_removal(state, id, message);
  backlog::request_backlog_commit(state, message);
  telemetry::track(state, "task.reverted_to_backlog", {{"task_id", id}, {"delete_branch", delete_branch}});
  return {};
}

}  // namespace korvane::commands::tasks
