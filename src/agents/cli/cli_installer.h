// Installing and updating the agent CLI on the builder's request. Nothing is
// piped from the network into a shell: the install goes through npm, and
// without npm the builder gets the instructions instead.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::agent_cli {

inline constexpr std::string_view kNpmInstallCommand = "npm install -g @anthropic-ai/claude-code";

// Generous: a slow network may take minutes, but a stalled one must not hold
// the builder's request (and a worker) for ever.
inline constexpr std::chrono::milliseconds kInstallTimeLimit{std::chrono::minutes(10)};
inline constexpr std::chrono::milliseconds kUpdateTimeLimit{std::chrono::minutes(5)};

// Runs `npm install -g @anthropic-ai/claude-code` (npm found along PATH) and
// waits for it; on success npm's global bin folder and ~/.local/bin join the
// CLI's search folders. Errors: the instructions when there is no npm,
// "Failed to launch installer: …", the time-out text (installer_timeout_text)
// when npm runs past `limit` (its process group is stopped), or
// describe_install_failure of the output.
Result<void> install_claude_code(std::chrono::milliseconds limit = kInstallTimeLimit);

// Runs `claude update` and waits for it at most `limit`; on success
// ~/.local/bin joins the search folders. Errors: the time-out text, or
// describe_update_failure of what went wrong.
Result<void> update_claude_code(std::chrono::milliseconds limit = kUpdateTimeLimit);

// "{What} did not finish within {n} minutes and was stopped. You can run this in
// your terminal:\n\n{command}"; `what` is "Install" or "Update", the time in
// whole minutes, or in seconds (rounded up) below a minute.
std::string installer_timeout_text(std::string_view what, std::chrono::milliseconds limit, std::string_view command);

// The builder's message for a failed install's output (stderr, else stdout).
std::string describe_install_failure(std::string_view output);

// The builder's message for a failed update's output or start failure.
std::string describe_update_failure(std::string_view text);

// ~/.local/bin, where the vendor's own updater puts the CLI, joins the
// search folders when it exists.
void add_user_bin_to_search_path();

}  // namespace korvane::agent_cli
