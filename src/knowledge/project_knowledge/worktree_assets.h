// The ignored local files worth copying into every task worktree: .env files,
// .dev.vars and each recognised kind of project's local configuration and
// credential files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git/worktree/git_time_limits.h"

namespace korvane::project_knowledge {

// True for ".env" and ".env.<x>" unless <x> names an example, sample or template.
bool is_env_file_name(std::string_view name);

// Paths relative to `root` ("/" separators), sorted, without repeats, each one
// that git ignores in `root`. Never fails: no repository or no git answers none.
std::vector<std::string> detect_worktree_assets(const std::filesystem::path& root,
                                                const worktree::GitTimeLimits& limits);

}  // namespace korvane::project_knowledge
