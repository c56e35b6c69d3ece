// The JSON texts the task tools answer with.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::mcp {

// The task as load_task reads it, in its JSON form, pretty; load_task's
// errors, or "Failed to serialize task: {e}".
Result<std::string> loaded_task_text(const std::filesystem::path& task_folder);

}  // namespace korvane::mcp
