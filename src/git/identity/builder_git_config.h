// Two git config reads the task commands and the phase approval ask before they
// commit: whether a key is set in a folder, and the builder's handle from git.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/worktree/git_time_limits.h"

namespace korvane::state {
class AppState;
}

namespace korvane::identity {

// true when `git -C folder config key` exits 0 and prints non-blank text.
bool git_config_command(const std::filesystem::path& folder, std::string_view key,
                        const worktree::GitTimeLimits& limits);

// resolve_github_handle without its source; none on failure.
std::optional<std::string> current_builder_handle(state::AppState& state, const std::filesystem::path& root);

}  // namespace korvane::identity
