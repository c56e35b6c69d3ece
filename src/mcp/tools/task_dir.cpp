// The task store's own lookup: a folder a repository links elsewhere is never
// read or written through by a tool either.
#include "mcp/tools/task_dir.h"

#include "store/task_store/foreign_task.h"
#include "store/task_store/task_folder.h"

namespace korvane::mcp {

Result<std::filesystem::path> resolve_task_dir(state::AppState& state, std::string_view task_id) {
  return task_store::existing_task_folder(state, task_id);
}

Result<std::filesystem::path> resolve_task_dir_to_change(state::AppState& state, std::string_view task_id) {
  return task_store::task_folder_to_change(state, task_id);
}

}  // namespace korvane::mcp
