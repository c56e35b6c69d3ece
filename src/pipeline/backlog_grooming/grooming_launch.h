// The launch of one grooming agent for a queued item: the item marked
// "running", the backlog-groomer agent started in print mode with korvane's
// backlog tools as its only tools, registered and handed to its monitor.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "agents/pty/stage_spawn_params.h"
#include "store/state/agent_claim.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog_grooming {

inline constexpr std::string_view kGroomerRole = "backlog-groomer";
inline constexpr std::uint32_t kGroomerMaxTurns = 12;
// The agent's document forbids every file access outside the MCP tools, and it
// reads untrusted text (pastes, agent-written proposals): no shell, no file
// tools, no web, no sub-agents ("Agent" is the newer name of "Task").
inline constexpr std::array<std::string_view, 12> kGroomerDeniedTools{
    "Bash", "Edit", "MultiEdit", "Write",     "NotebookEdit", "Read",
    "Glob", "Grep", "WebFetch",  "WebSearch", "Task",         "Agent"};
inline constexpr std::string_view kGroomerExitedText = "Grooming agent exited without completing.";

// What became of a launch, for the scheduler.
enum class GroomingLaunch {
  started,      // the agent runs; its monitor gives the slot back when it ends
  retry_later,  // nothing started: the id goes back to the front of the queue
  dropped,      // the item no longer exists: the id is forgotten
};

// "Groom backlog item `<id>`.", the context-loading paragraphs and the
// instruction to follow the system prompt, one blank line between them.
std::string grooming_user_prompt(std::string_view item_id);

// What a groomer of the item runs under, in whichever korvane window it runs:
// one groomer per item.
state::AgentClaimKey groomer_claim_key(const std::filesystem::path& backlog_folder, std::string_view item_id);

// "backlog-groomer-<id>", the owner of the agent's session.
std::string groomer_owner_key(std::string_view item_id);

// The agent's options: the project root as working folder, the document whole
// as system prompt, "bypassPermissions", 12 turns, the denied tools, print
// mode, the document's model and effort ("sonnet", "medium" when it names
// none), MCP access when the server runs.
pty::StageSpawnParams groomer_spawn_params(state::AppState& state, const std::filesystem::path& root,
                                           std::string_view item_id, std::string_view groomer_document);

// Claims the item's groomer (an item another window grooms is dropped), then marks the item "running" (a
// "grooming_started" event, the newest 10 kept) under its keyed lock, then spawns and registers the agent and starts
// its monitor. A failure after the mark (a session the terminal manager would not take among them) puts the item back
// to "pending". Every failure is logged here ("[backlog groomer] ..."); none is returned.
GroomingLaunch start_grooming_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                    const std::string& item_id);

}  // namespace korvane::backlog_grooming
