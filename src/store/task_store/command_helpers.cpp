// Small helpers shared by the task commands.
#include "store/task_store/command_helpers.h"

#include "base/utf8.h"

namespace korvane::task_store {

void push_unique_trimmed(std::vector<std::string>& list, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  // Entries keep the order of their first arrival. With "a" in the list, " a " adds nothing, while
  // "A" is appended because case counts.
  for (const auto& entry : list) {
    if (entry == trimmed) return;
  }
  // Stores a copy, so the list does not depend on the caller's text.
  list.emplace_back(trimmed);
}

std::string git_commit_invoke_error(std::string_view cause) {
  return "Failed to invoke git commit: " + std::string(cause);
}

std::string git_rev_parse_invoke_error(std::string_view cause) {
  return "Failed to invoke git rev-parse: " + std::string(cause);
}

}  // namespace korvane::task_store
