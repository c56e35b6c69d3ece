// The repository's branch names for the base-branch choices: local and origin's, in the
// order a builder looks for them (main and its usual siblings first).
#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::creation {

// "main", "master", "development", "develop", "dev", "trunk", "release" first in that
// order, then every other name in byte order. Whole names only: "origin/main" is unranked.
std::strong_ordering branch_preference_order(std::string_view a, std::string_view b);

// `git for-each-ref refs/heads refs/remotes/origin` in `root`, names without those prefixes:
// lines trimmed, empty ones skipped, "HEAD" dropped, first of each name
// kept, sorted by branch_preference_order. Empty when git cannot run or fails.
std::vector<std::string> list_repo_branches(const std::filesystem::path& root);

}  // namespace korvane::creation
