// Small helpers shared by the task commands.
#include "store/task_store/command_helpers.h"

#include "base/utf8.h"
#include "git/identity/github_handle.h"
#include "git/worktree/git_runner.h"

namespace korvane::task_store {

void push_unique_trimmed(std::vector<std::string>& list, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  for (const auto& entry : list) {
    if (entry == trimmed) return;
  }
  list.emplace_back(trimmed);
}

bool git_config_command(const std::filesystem::path& folder, std::string_view key) {
  return worktree::git_answer({.folder = {}, .args = {"-C", folder.string(), "config", std::string(key)}}).has_value();
}

std::optional<std::string> current_builder_handle(const std::filesystem::path& root) {
  auto handle = identity::resolve_github_handle(root);
  if (!handle) return std::nullopt;
  return std::move(*handle);
}

std::string git_commit_invoke_error(std::string_view cause) {
  return "Failed to invoke git commit: " + std::string(cause);
}

std::string git_rev_parse_invoke_error(std::string_view cause) {
  return "Failed to invoke git rev-parse: " + std::string(cause);
}

}  // namespace korvane::task_store
