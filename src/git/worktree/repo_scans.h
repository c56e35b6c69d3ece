// Small repository helpers other subsystems call: the order of the branch
// picker, a bounded walk of the repository for asset detection, and whether git
// ignores a path.
#pragma once

#include <compare>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// "main", "master", "development", "develop", "dev", "trunk", "release" first in
// this order, then every other name by bytes.
std::strong_ordering branch_preference_order(std::string_view a, std::string_view b);

// What walk_dir_recursive found.
struct RepoScanCollector {
  std::set<std::string> names;       // every entry's name (valid UTF-8 only)
  std::set<std::string> extensions;  // the text after the last '.', without it ("ts"; ".env" has none)
  // (path relative to root with "/" separators, file name)
  std::set<std::pair<std::string, std::string>> files;
};

// Walks `folder` (first call: the repository root as both, depth 0) at most
// three levels down, never into hidden folders, "node_modules", "target",
// "vendor", "dist", "build", "coverage", "Pods" or "Carthage". A symbolic link
// is named but neither followed nor listed as a file. Unreadable folders and
// entries are skipped.
void walk_dir_recursive(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                        RepoScanCollector& collector);

// `git check-ignore -q <path>` in the repository root exits 0. Never fails:
// anything else (not a repository, git not startable) is false.
bool path_is_git_ignored(const std::filesystem::path& repo_root, const std::filesystem::path& path,
                         const GitTimeLimits& limits);

}  // namespace korvane::worktree
