// Merges computed in memory with `git merge-tree --write-tree`: no checkout is
// read or written, and conflicts come back as data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// One record of the conflicted-file section: stage 1 is the common ancestor,
// 2 the first side ("ours"), 3 the second ("theirs").
struct ConflictEntry {
  std::string mode;
  std::string object;
  std::string path;
  std::uint8_t stage = 0;
  bool operator==(const ConflictEntry&) const = default;
};

struct MergeTreeClean {
  std::string tree;
};
struct MergeTreeConflicted {
  std::vector<ConflictEntry> entries;
  std::string stderr_text;          // decoded with replacement, not trimmed
  std::optional<std::string> tree;  // the tree git wrote in spite of the conflicts
};
struct MergeTreeUnsupported {
  std::string message;  // kGitTooOldForMergeTree
};
using MergeTreeOutcome = std::variant<MergeTreeClean, MergeTreeConflicted, MergeTreeUnsupported>;

// What a git that cannot run `merge-tree --write-tree` (older than 2.38) gets.
extern const std::string kGitTooOldForMergeTree;

// The outcome of one `git merge-tree --write-tree -z` run from its exit code and
// raw output.
MergeTreeOutcome parse_merge_tree_output(int exit_code, std::string_view out, std::string_view err);

// Runs `git merge-tree --write-tree -z <first> <second>` in the folder; a git
// that cannot be started is Unsupported.
MergeTreeOutcome run_merge_tree(const std::filesystem::path& folder, std::string_view first, std::string_view second,
                                const GitTimeLimits& limits);

// The distinct paths of the entries in first-seen order.
std::vector<std::string> unique_paths(const std::vector<ConflictEntry>& entries);

// The paths that merging `second` into `first` would leave conflicted; nothing
// is written. Unsupported gives its message as the error; inputs git refuses
// (no merged tree, no records) give "git merge-tree failed: {stderr}".
Result<std::vector<std::string>> predict_merge_conflicts(const std::filesystem::path& folder, std::string_view first,
                                                         std::string_view second, const GitTimeLimits& limits);

// The trimmed text, then (when there are paths) "Conflicted paths:" and one
// "  {path}" line per path; the whole trimmed. Readers find the paths again on
// the lines after "Conflicted paths:".
std::string conflict_message_with_paths(std::string_view text, const std::vector<std::string>& paths);

// Whether a path lies inside the project folder (".korvane/" and at least 9 bytes).
bool is_project_folder_path(std::string_view path);

}  // namespace korvane::worktree
