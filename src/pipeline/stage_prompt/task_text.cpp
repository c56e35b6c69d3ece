// Reading task.md for a context or a prompt.
#include "pipeline/stage_prompt/task_text.h"

#include <system_error>

#include "base/read_text_file.h"
#include "records/front_matter/task_document.h"

namespace korvane::stage_prompt {

// Locates a task's folder under the repository root and reads the title and body from its task.md,
// with the task id standing in for an absent title.
std::filesystem::path task_folder_of(const std::filesystem::path& root, std::string_view task_id) {
  return root / ".korvane" / "tasks" / std::string(task_id);
}

Result<TaskText> read_task_text(const std::filesystem::path& root, std::string_view task_id) {
  const auto file = task_folder_of(root, task_id) / "task.md";
  std::error_code error;
  // With the error code overload a path that cannot be examined also gives false instead of
  // throwing, so it is handled like a missing file.
  if (!std::filesystem::exists(file, error)) return TaskText{std::string(task_id), {}};
  auto text = read_text_file(file);
  if (!text) return fail("Failed to read task.md for " + std::string(task_id) + ": " + text.error());
  auto document = KORVANE_TRY(records::parse_task_frontmatter(*text));
  TaskText task{std::move(document.title), std::move(document.body)};
  if (task.title.empty()) task.title = std::string(task_id);
  return task;
}

}  // namespace korvane::stage_prompt
