// The consolidator's working context: one markdown document with the project
// profile, the task's body and state, the memory entries, the five rendered
// views and the memory metadata, rebuilt from the files at every call. A file
// that cannot be read leaves its section out (a view: its text empty); nothing
// is cut to size.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::memory_consolidation {

// The document, or the task id check's error ("Task ID must not be empty",
// "Invalid task ID: {}"). A task without a folder has no task sections.
Result<std::string> build_consolidation_context(const std::filesystem::path& root, std::string_view task_id);

}  // namespace korvane::memory_consolidation
