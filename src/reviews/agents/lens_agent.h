// What one lens agent of a review run is started with: its prompt, its focus
// text, its model and the tools it may not use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agents/pty/stage_spawn_params.h"

namespace korvane::review_agents {

// "Edit", "Write", "MultiEdit", "NotebookEdit", and but for security also "WebSearch", "WebFetch".
std::vector<std::string> lens_disallowed_tools(const std::string& lens);

// The trimmed lens head when given and not blank; else the body of the built-in
// `review-{lens}` document, trimmed; none when that is empty or missing.
std::optional<std::string> lens_focus_text(const std::string& lens, const std::optional<std::string>& lens_head);

// The launch values of the lens's agent in the checkout (the MCP binding is the caller's).
pty::StageSpawnParams lens_launch(const std::filesystem::path& checkout, const std::string& review_id,
                                  const std::string& lens, const std::optional<std::string>& lens_head);

}  // namespace korvane::review_agents
