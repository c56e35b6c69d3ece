// Recording a session's replacement in its task's state.
#include "pty/recovery_events.h"

#include <optional>

#include "state/state.h"
#include "task_store/state_file.h"
#include "task_store/task_events.h"
#include "task_store/task_folder.h"

namespace korvane::pty {

// Appends one event to a task's state by rewriting its state file. When no task folder or no state
// is found, nothing is appended and the call still succeeds; a failed rewrite is passed on to the
// caller.
Result<void> record_recovery_event(state::AppState& state, std::string_view task_id, std::string_view type,
                                   nlohmann::json fields) {
  auto folder = task_store::existing_task_folder(state, task_id);
  if (!folder) return {};
  KORVANE_TRY(task_store::rewrite_state_json(
      *folder,
      [&](std::optional<records::StateJson> task) -> Result<std::optional<records::StateJson>> {
        if (task) task_store::append_task_event(*task, type, fields);
        return task;
      }));
  return {};
}

}  // namespace korvane::pty
