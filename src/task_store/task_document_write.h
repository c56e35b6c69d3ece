// Rewriting task.md: the atomic whole-document write and the stage field of its
// front matter.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::task_store {

inline constexpr std::string_view kTaskDocumentName = "task.md";

// Replaces task.md atomically: "Failed to write task.md: {e}".
Result<void> write_task_document(const std::filesystem::path& task_folder, std::string_view text);

// task.md with the front matter's `stage` set to `stage` and the text after the
// closing delimiter kept byte for byte: "Failed to read task.md: {e}", the
// parser's texts, "task.md missing closing --- delimiter", "Failed to write task.md: {e}".
Result<void> set_task_md_field(const std::filesystem::path& task_folder, std::string_view stage);

}  // namespace korvane::task_store
