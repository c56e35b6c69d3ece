// Whether a git config key is set, and the builder's handle without its source.
#include "git/identity/builder_git_config.h"

#include "git/identity/github_handle.h"
#include "git/worktree/git_runner.h"

namespace korvane::identity {

bool git_config_command(const std::filesystem::path& folder, std::string_view key,
                        const worktree::GitTimeLimits& limits) {
  return worktree::git_answer(
             {.folder = {}, .args = {"-C", folder.string(), "config", std::string(key)}, .limits = limits})
      .has_value();
}

std::optional<std::string> current_builder_handle(state::AppState& state, const std::filesystem::path& root) {
  auto handle = resolve_github_handle(state, root);
  if (!handle) return std::nullopt;
  return std::move(*handle);
}

}  // namespace korvane::identity
