// The status is read again from disk for each command: the page that sent the
// command may show a status that changed since it was drawn.
#include "store/task_store/closed_task.h"

#include "base/error_prefixes.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"

namespace korvane::task_store {

bool is_closed_status(std::string_view status) {
  return status == "cancelled" || status == "completed" || status == "archived";
}

Result<void> refuse_closed_task(const records::StateJson& state, std::string_view task_id) {
  if (!is_closed_status(state.status)) return {};
  return fail(std::string(error_prefix::kTaskClosed) + "Task " + std::string(task_id) + " is " + state.status +
              ", so it cannot be changed. Re-open it to work on it again.");
}

Result<std::filesystem::path> task_folder_to_move(state::AppState& state, std::string_view task_id) {
  auto folder = KORVANE_TRY(task_folder_to_change(state, task_id));
  if (auto current = read_state_json(folder)) KORVANE_TRY(refuse_closed_task(*current, task_id));
  return folder;
}

}  // namespace korvane::task_store
