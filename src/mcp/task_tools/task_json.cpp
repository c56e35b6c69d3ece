// The JSON texts the task tools answer with.
#include "mcp/task_tools/task_json.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "records/task_view/task_view.h"
#include "store/task_store/load_task.h"

namespace korvane::mcp {

// Loads a task folder and renders it as JSON text, passing load errors on unchanged and turning
// exceptions from the conversion or printing into a failed Result for the calling handler.
Result<std::string> loaded_task_text(const std::filesystem::path& task_folder) {
  auto task = KORVANE_TRY(task_store::load_task(task_folder));
  try {
    return to_pretty_json(records::task_to_json(task));
  } catch (const std::exception& error) {
    return fail(std::string("Failed to serialize task: ") + error.what());
  }
}

}  // namespace korvane::mcp
