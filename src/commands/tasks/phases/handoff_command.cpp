// The hand-off command body.
#include "commands/tasks/phases/handoff_command.h"

#include "records/task_id/task_id.h"
#include "pipeline/stage_pipeline/handoff/handoff_stage.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {

Result<records::TaskDetail> handoff_to_next_stage(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view task_id, std::string_view from_stage,
                                                  std::string_view next_stage) {
  KORVANE_TRY(validate_task_id(task_id));
  const auto root = KORVANE_TRY(state.current_repo_path());
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  KORVANE_TRY(stage_pipeline::handoff_stage(app, state, root, folder, task_id, from_stage, next_stage));
  return task_store::load_task(folder);
}

}  // namespace korvane::commands::tasks
