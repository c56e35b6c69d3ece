// File-tree operations that never follow symbolic links: a task worktree holds
// a link to the main checkout's project folder, and following it while deleting
// would delete the builder's shared data.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::platform {

// Removes `path`: a file or a link as itself, a folder with all its content.
// Links met anywhere are removed as links and their targets are never visited;
// a folder swapped for a link while the walk runs is refused, not followed.
// Nothing at `path` is success. Goes on past failures and reports the first
// ("<path>: <system text>").
Result<void> remove_tree_no_follow(const std::filesystem::path& path);

// Removes every regular file under `folder` (at any depth) whose name
// `name_matches` and whose last change is more than `older_than` ago; how many
// went. Links are never followed nor removed, and a link at `folder` itself is
// refused (ENOTDIR); a folder that is not there removes nothing. Goes on past
// failures and reports the first ("<path>: <system text>").
Result<std::size_t> remove_old_files_no_follow(const std::filesystem::path& folder,
                                               const std::function<bool(std::string_view)>& name_matches,
                                               std::chrono::seconds older_than);

// The whole content of a regular file; none when nothing is there. A symbolic
// link at the last component is refused with ELOOP instead of being read
// through; a FIFO or device gives EINVAL, a file past the reader's default
// limit EFBIG. The error is the errno value.
std::expected<std::optional<std::string>, int> read_file_no_follow(const std::filesystem::path& path);

}  // namespace korvane::platform
