// Commit and tree objects built with git plumbing, never through a checkout.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::worktree {

// `git commit-tree <tree> -p <parent>...` with the message on stdin as given
// (no line break added): the new commit's id. No parents makes a root commit.
// Errors: "Failed to spawn git commit-tree: {error}", "Failed to write
// commit-tree stdin: {error}", "git commit-tree failed: {stderr}".
Result<std::string> commit_tree(const std::filesystem::path& folder, std::string_view tree,
                                const std::vector<std::string>& parents, std::string_view message);

// The id of a tree equal to `merged_tree` except that everything under .korvane/
// is the .korvane of the commit `ours` (none at all when ours has none). Built
// in a private index of the folder's git directory; creates tree objects only.
Result<std::string> tree_with_ours_korvane(const std::filesystem::path& folder,
                                           std::string_view merged_tree, std::string_view ours);

}  // namespace korvane::worktree
