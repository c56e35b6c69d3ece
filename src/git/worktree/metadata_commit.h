// Commit and tree objects built with git plumbing, never through a checkout.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// `git commit-tree <tree> -p <parent>...` with the message on stdin as given
// (no line break added): the new commit's id. No parents makes a root commit.
// Errors: "Failed to spawn git commit-tree: {error}", "Failed to write
// commit-tree stdin: {error}", "git commit-tree failed: {stderr}".
Result<std::string> commit_tree(const std::filesystem::path& folder, std::string_view tree,
                                const std::vector<std::string>& parents, std::string_view message,
                                const GitTimeLimits& limits);

// Whether `commit` has a .korvane folder: false when it has no .korvane at all.
// A .korvane that is a symbolic link, a file or a submodule (a collaborator can
// commit one) is an error that says so: ".korvane in commit {commit} is a
// symbolic link, not a folder: …". Errors of git: "Failed to invoke git ls-tree
// {commit}: {e}", "git ls-tree {commit} failed: {stderr}".
Result<bool> korvane_folder_in_commit(const std::filesystem::path& folder, std::string_view commit,
                                      const GitTimeLimits& limits);

// The id of a tree equal to `merged_tree` except that everything under .korvane/
// is the .korvane of the commit `source` (none at all when it has none). Built
// in a private index of the folder's git directory; creates tree objects only.
// A .korvane of `source` that is not a folder fails with korvane_folder_in_commit's
// text before any object is made.
Result<std::string> tree_with_korvane_of(const std::filesystem::path& folder, std::string_view merged_tree,
                                         std::string_view source, const GitTimeLimits& limits);

}  // namespace korvane::worktree
