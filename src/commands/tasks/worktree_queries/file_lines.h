// One file of a task's worktree as lines, to expand the context of a diff: the working
// copy or the committed version, at most 2 MB, text only, never outside the worktree.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/binary_probe.h"
#include "base/result.h"
#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::commands {

inline constexpr std::size_t kExpandedFileLimit = 2 * 1024 * 1024;

struct FileLines {
  std::vector<std::string> lines;
  bool operator==(const FileLines&) const = default;
};

// The file at `path` in the task's worktree: the one checked_task_worktree
// finds for `task_id` below `root` (its refusal is the error), never the stored path.
Result<FileLines> read_task_file_lines(const std::filesystem::path& root, std::string_view task_id,
                                       const records::StateJson& state, std::string_view path,
                                       bool include_working_tree, const worktree::GitTimeLimits& limits);

// The content split at line feeds (one trailing line feed dropped; carriage returns kept).
std::vector<std::string> split_file_lines(std::string_view content);

}  // namespace korvane::commands

namespace korvane::codec {

template <>
struct Spec<commands::FileLines> {
  static constexpr std::string_view name = "FileLines";
  static inline const auto fields = std::tuple{req("lines", &commands::FileLines::lines)};
};

}  // namespace korvane::codec
