// Setting the status in a task document's front matter, keeping its body.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::commands::tasks {

// A task.md that cannot be read or whose front matter cannot be parsed is left
// alone (success). Errors: "task.md missing closing --- delimiter", "Failed to
// serialize frontmatter: {e}", "Failed to write task.md: {e}".
Result<void> set_task_md_status(const std::filesystem::path& task_folder, std::string_view status);

}  // namespace korvane::commands::tasks
