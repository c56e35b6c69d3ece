// The one way the content tools read and replace task.md: the device-ownership
// check first, then the front matter through its record writer and the new
// body, in one atomic write. Callers hold the task files' lock.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/front_matter/task_document.h"

namespace korvane::task_store {

// task.md split into front matter and body: "Failed to read task.md: {e}", then the parser's texts.
Result<records::TaskDocument> read_task_document(const std::filesystem::path& task_folder);

// "---\n", the front matter, "---\n\n", the body. A task another desktop owns
// is refused before anything is written.
Result<void> rewrite_task_document(const std::filesystem::path& task_folder,
                                   const records::TaskFrontmatter& frontmatter, std::string_view body);

}  // namespace korvane::task_store
