// Small helpers beside the task commands: leading digits of a version text,
// a list of distinct trimmed names, git config probes, the builder's handle and
// the agent start that follows a stage hand-off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/leading_digits.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// The one reader of leading digits lives in base.
using korvane::take_leading_digits;

// Appends `text` trimmed unless blank or already present (exact comparison).
void push_unique_trimmed(std::vector<std::string>& list, std::string_view text);

// true when `git -C folder config key` exits 0 and prints non-blank text.
bool git_config_command(const std::filesystem::path& folder, std::string_view key);

// resolve_github_handle without its source; none on failure.
std::optional<std::string> current_builder_handle(const std::filesystem::path& root);

// Starts the agent of `stage` (no launch mode, nothing resumed); the session is
// dropped, a failure is start_stage_agent_core's text.
Result<void> handoff_auto_start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                                            std::string_view task_id, std::string_view stage);

// Texts of the phase approval's git calls when git cannot be started.
std::string git_commit_invoke_error(std::string_view cause);
std::string git_rev_parse_invoke_error(std::string_view cause);

}  // namespace korvane::task_store
