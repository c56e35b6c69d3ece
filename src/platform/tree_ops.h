// File-tree operations that never follow symbolic links: a task worktree holds
// a link to the main checkout's project folder, and following it while deleting
// would delete the builder's shared data.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace korvane::platform {

// Removes `path`: a file or a link as itself, a folder with all its content.
// Links met anywhere are removed as links and their targets are never visited;
// a folder swapped for a link while the walk runs is refused, not followed.
// Nothing at `path` is success. Goes on past failures and reports the first
// ("<path>: <system text>").
Result<void> remove_tree_no_follow(const std::filesystem::path& path);

// The whole content of a regular file; none when nothing is there. A symbolic
// link at the last component is refused with ELOOP instead of being read
// through; a FIFO or device gives EINVAL, a file past the reader's default
// limit EFBIG. The error is the errno value.
std::expected<std::optional<std::string>, int> read_file_no_follow(
    const std::filesystem::path& path);

}  // namespace korvane::platform
