// The file viewer and the commit viewer: a project file's text as it is now or
// as it was at a recorded commit, at most 1 MiB and never binary.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/binary_probe.h"
#include "base/result.h"

namespace korvane::project_files {

inline constexpr std::size_t kViewerLimit = 1024 * 1024;

// The text of `path` (already through the path rule): "File not found: {path}",
// "Path is a directory: {path}", "Cannot read file metadata: {e}", "File too
// large to display (exceeds 1 MB limit)", "Failed to read file: {e}", "Binary
// file — cannot display", or the refusal of a link leading out of the project.
Result<std::string> read_project_file(const std::filesystem::path& root, std::string_view path);

// Unless `commit` (trimmed) has 7 to 64 hexadecimal digits: "'{commit}' is not
// a commit hash, so the file cannot be read at it. …".
Result<void> check_commit_hash(std::string_view commit);

// git show <commit>:<path> in the project: "Failed to run git show: {e}",
// "File not found at commit {first 7}: {path}" (git's own text is not passed
// on), and the size and binary refusals of read_project_file.
Result<std::string> read_file_at_commit(const std::filesystem::path& root, std::string_view path,
                                        std::string_view commit);

}  // namespace korvane::project_files
