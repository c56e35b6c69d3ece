// Starting the memory consolidator: the agent that turns one completed task
// into memory entries in the background, fetching its context and reporting
// over MCP. A start returns once the session is registered and watched; it
// never waits for the agent. One consolidation of a task runs at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory_consolidation {

inline constexpr std::string_view kConsolidatorRole = "memory-consolidator";
// The stage of the session and of its MCP server entry; the owner is the task.
inline constexpr std::string_view kConsolidationStage = "consolidation";
inline constexpr std::uint32_t kConsolidatorMaxTurns = 50;
// Both the silence and the run-time limit of the agent's session.
inline constexpr std::uint64_t kConsolidatorLimitSecs = 600;

// "## Agent Instructions", a line break, then the whole document.
std::string consolidation_system_prompt(std::string_view agent_document);
// The target, the pointer to the context tool and the task, joined by blank lines.
std::string consolidation_first_message(std::string_view task_id);

// The launch: with an MCP binding only when both the port and the token are known.
pty::StageSpawnParams consolidation_spawn_params(const std::filesystem::path& root, std::string_view task_id,
                                                 std::string_view agent_document, bool mcp_known);

// "Consolidation already running for {task} (session: {id})" or "Consolidation
// already starting for {task}": a second run would write every entry twice.
bool is_already_running_refusal(std::string_view error);
// The refusal while the task has a live consolidator session or a start under
// way; "Failed to lock PTY manager: {}" on a poisoned lock.
Result<void> refuse_if_consolidating(state::AppState& state, const std::filesystem::path& root,
                                     std::string_view task_id);

// "Consolidation started for {task} (session: {id})". Errors, in order: "No
// embedded agent prompt for 'memory-consolidator'"; the refusal above; the
// spawn's; "Failed to lock PTY manager: {}"; the live-session limit's; the
// monitor's (the agent is then stopped).
// `on_end`, when given, runs on the monitor's thread once the started run is over.
Result<std::string> start_consolidation_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                const std::filesystem::path& root, std::string_view task_id,
                                                std::optional<std::uint16_t> mcp_port,
                                                std::optional<std::string> mcp_token,
                                                std::function<void(agent_monitors::MonitorClock&)> on_end = {});

}  // namespace korvane::memory_consolidation
