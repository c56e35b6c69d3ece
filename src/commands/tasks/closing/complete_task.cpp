// The commands complete_task and mark_pull_request_merged: the builder's
// side of the completion road.
#include "commands/tasks/closing/complete_task.h"

#include "pipeline/release/completion/complete_task.h"
#include "pipeline/release/pull_request_records.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {

// Two ways for a task to reach completion, both answering with the task read back from disk.
// complete_task hands the whole job to the release pipeline. mark_pull_request_merged records the
// merge first and then runs the finishing steps, so a merge that cannot be recorded stops it
// before them.
Result<records::TaskDetail> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_move(state, id));
  KORVANE_TRY(release::complete_task(app, state, folder, id, release::ReleaseStep::run_release));
  return task_store::load_task(folder);
}

Result<records::TaskDetail> mark_pull_request_merged(const platform::AppHandlePtr& app, state::AppState& state,
                                                     std::string_view id) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_change(state, id));
  task_store::StateEdit task = KORVANE_TRY(task_store::read_state_edit(folder));
  // Copied before the edit is handed to record_pr_merge, so the finishing steps get the creation
  // time as it was read, whatever recording does to the state.
  const std::string created_at = task.state.created_at;
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(release::record_pr_merge(root, folder, id, task, app));
  release::finish_task_completion(app, state, folder.parent_path(), id, task.state, created_at);
  return task_store::load_task(folder);
}

}  // namespace korvane::commands::tasks
