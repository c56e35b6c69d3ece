// The repository's root ignore and attribute lines for the program's own
// folders, kept idempotently, and the local excludes of its runtime files.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// Adds ".korvane/" to <repo_root>/.gitignore unless a line already names the
// project folder (".korvane", "/.korvane", ".korvane/", "/.korvane/", blanks
// around allowed). Errors: "Failed to read .gitignore: {error}" (also for a
// file that is not UTF-8, and for a .gitignore that is a symbolic link, which
// is never read or written through), "Failed to write .gitignore: {error}".
Result<void> ignore_korvane_dir(const std::filesystem::path& repo_root);

// The same for the worktrees folder, with the line ".korvane-worktrees".
Result<void> ignore_worktrees_dir(const std::filesystem::path& repo_root);

// Adds ".korvane/memory/** merge=korvane-ours" to .gitattributes unless present
// (compared trimmed), then sets merge.korvane-ours.driver to "true" in the
// repository's configuration, so memory files always keep the local version.
// Errors: "Failed to read .gitattributes: {error}", "Failed to write
// .gitattributes: {error}", "Failed to invoke git config for merge driver:
// {error}", "git config merge.korvane-ours.driver true failed: {stderr}".
Result<void> install_memory_merge_policy(const std::filesystem::path& repo_root, const GitTimeLimits& limits);

// Lists .korvane/.sync.lock and .korvane/.mcp-port in the repository's
// info/exclude (shared by every worktree), so no `git add` of the project
// folder ever commits the lock file or the MCP port. Idempotent. Errors:
// "Failed to read info/exclude: {error}", "Failed to write info/exclude: {error}",
// or the git directory lookup's error.
Result<void> exclude_korvane_runtime_files(const std::filesystem::path& repo_root);

}  // namespace korvane::worktree
