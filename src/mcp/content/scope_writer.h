// Writing the scope: the whole body of task.md, with an earlier story brief
// carried over, the phase count in both files and the scope's revision events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mcp/tools/agent_terminals.h"

namespace korvane::mcp {

// The new body: `content` itself when it holds "## Story Brief" anywhere;
// otherwise the old body's story-brief section, trimmed, "\n\n" and `content`.
std::string compose_scope_body(std::string_view old_body, std::string_view content);

// Validates the scope, then, under the task files' lock and after the
// ownership check, writes task.md atomically (front matter `stage` from
// state.json, `total_phases` as given) and records the revision in state.json.
// Answers the task's stage when it is past the scope (an amendment mid-stage).
// `actor` is the agent that wrote, none for the builder.
Result<std::optional<std::string>> write_stage_content(const std::filesystem::path& task_folder,
                                                       std::string_view content, std::string_view change_summary,
                                                       std::int64_t revision, std::uint32_t total_phases,
                                                       const std::optional<CallingAgent>& actor);

}  // namespace korvane::mcp
