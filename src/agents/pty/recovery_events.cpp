// Recording a session's replacement in its task's state.
#include "agents/pty/recovery_events.h"

#include <optional>

#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"

namespace korvane::pty {

// Adds one event to a task's stored state in a single read-change-write pass, the change being
// made in a callback on the state just read.
Result<void> record_recovery_event(state::AppState& state, std::string_view task_id, std::string_view type,
                                   nlohmann::json fields) {
  auto folder = task_store::existing_task_folder(state, task_id);
  if (!folder) return {};
  KORVANE_TRY(task_store::rewrite_state_json(
      *folder, [&](std::optional<records::StateJson> task) -> Result<std::optional<records::StateJson>> {
        // With no state read the empty optional goes back unchanged, so an event never creates a
        // state.
        if (task) task_store::append_task_event(*task, type, fields);
        return task;
      }));
  return {};
}

}  // namespace korvane::pty
