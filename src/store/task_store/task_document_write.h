// Rewriting task.md: the atomic whole-document write, the read-modify-write
// under the per-task lock that every change of task.md goes through, and the
// fields of its front matter that commands set.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::records {
struct TaskDocument;
}

namespace korvane::task_store {

inline constexpr std::string_view kTaskDocumentName = "task.md";

// Every write below is refused first, with foreign_task_refusal, when the
// task's state.json is another desktop's unfinished task.

// Replaces task.md atomically under the per-task lock: "Failed to write task.md: {e}".
Result<void> write_task_document(const std::filesystem::path& task_folder, std::string_view text);

// The text of task.md as it is now (none when it cannot be read: the read
// error), and the text to write in its place (none: the file is left alone).
using TaskDocumentChange = std::function<Result<std::optional<std::string>>(const Result<std::string>& current)>;

// Reads task.md, applies `change` and writes its answer, all under the per-task
// lock (the one of state.json), so no other change of the task is lost in between.
// `change` must be quick: no git, no agent, no waiting. Answers whether it wrote.
Result<bool> update_task_document(const std::filesystem::path& task_folder, const TaskDocumentChange& change);

// Writes `document` back as task.md: its front matter, then the line breaks and
// the body as they were read, so the body stays byte for byte and no blank line
// is added on a rewrite: "Failed to write task.md: {e}".
Result<void> write_task_frontmatter(const std::filesystem::path& task_folder, const records::TaskDocument& document);

// task.md with the front matter's `stage` set to `stage`: "Failed to read
// task.md: {e}", the parser's texts, then as write_task_frontmatter.
Result<void> set_task_md_field(const std::filesystem::path& task_folder, std::string_view stage);

// task.md with the front matter's `status` set to `status`. A task.md that
// cannot be read or whose front matter cannot be parsed is left alone (success);
// otherwise as write_task_frontmatter.
Result<void> set_task_md_status(const std::filesystem::path& task_folder, std::string_view status);

}  // namespace korvane::task_store
