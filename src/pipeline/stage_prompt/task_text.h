// A task's title and body as the stage context and prompt read them from task.md.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::stage_prompt {

struct TaskText {
  std::string title;  // the task id when task.md is missing or has no title
  std::string body;   // after the front matter; empty when task.md is missing
};

std::filesystem::path task_folder_of(const std::filesystem::path& root, std::string_view task_id);

// A missing task.md is no error. "Failed to read task.md for {id}: {e}", or the
// front-matter parser's error unchanged. `task_id` must already be valid.
Result<TaskText> read_task_text(const std::filesystem::path& root, std::string_view task_id);

}  // namespace korvane::stage_prompt
