// The steps every agent start outside the stage pipeline shares: the resume id
// rule, the gate of one start at a time, the count of live sessions, the MCP
// access of a running server, the registration of the spawned session and the
// direct event that announces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "agents/tokens/agent_tokens.h"
#include "platform/shell.h"
#include "store/state/agent_claim.h"
#include "store/state/poisonable_mutex.h"

namespace korvane::pty {
class PtySession;
struct StageSpawnParams;
}  // namespace korvane::pty
namespace korvane::state {
class AppState;
}

namespace korvane::chat_launch {

// The turn limit of every agent started here, as for stage agents.
inline constexpr std::uint32_t kAgentMaxTurns = 200;

// Absent or blank after trimming: none (a fresh conversation). Otherwise the
// trimmed id, which names the agent CLI's conversation on its command line and
// the context gauge's file, so it must be 1 to 128 letters, digits, "_" or "-".
Result<std::optional<std::string>> resume_session_id_of(const std::optional<std::string>& given);

// The sessions that have not exited, of every kind, counted under the
// manager's lock ("Failed to lock PTY manager: <e>").
Result<std::size_t> live_session_count(state::AppState& state);

// The launchers' cap check against max_concurrent_sessions, before anything is spawned.
Result<void> check_session_cap(state::AppState& state);

// The binding that gives the agent MCP access, when the server runs (its port
// and token can be read); none otherwise, and the agent starts without MCP.
std::optional<agent_tokens::AgentBinding> mcp_binding_when_serving(state::AppState& state, std::string stage,
                                                                   std::string role);

// Inserts the spawned session under the manager's lock, with the manager's own
// limit. On failure (that limit, or a poisoned lock: "Failed to lock PTY
// manager: <e>") the session's tree is killed and it is dropped.
Result<void> register_spawned_session(state::AppState& state, const std::shared_ptr<pty::PtySession>& session);

// The live session of the chat or build `owner_id` whose stage tag is `role`;
// none without one ("Failed to lock PTY manager: <e>" on a poisoned lock).
Result<std::optional<std::string>> live_session_of(state::AppState& state, std::string_view owner_id,
                                                   std::string_view role);

// One start of a chat or build at a time, held from the lookup of its live
// session to the registration of the new one: two agents resuming one
// conversation would corrupt its transcript (and two build starts would make
// one worktree twice). While held, `live` names the session already running,
// if any; then nothing is to be started. Otherwise `claim` is the owner's claim
// across korvane windows, for the new agent's session to hold while it runs
// (the launch gives it as the spawn's `held_while_running`).
struct HeldAgentStart {
  std::shared_ptr<PoisonableMutex> lock;
  PoisonableMutex::Guard guard;
  std::optional<std::string> live;
  std::shared_ptr<const void> claim;
};

// What a chat's or build's running agent holds, whichever window started it.
state::AgentClaimKey chat_or_build_claim_key(const std::filesystem::path& root, std::string_view owner_id,
                                             std::string_view role);

// Waits for the start of `owner_id` (a chat or build id; `role` its stage tag
// and lock family, "chat" or "build"). "Failed to lock <role> start: <e>" when
// a start failed inside; the live lookup's error; the claim's; "Chat <id> has
// its agent running in another korvane window on this machine" (or "Build
// <id> ...") when another window runs it.
Result<HeldAgentStart> enter_agent_start(state::AppState& state, std::string_view owner_id, std::string_view role);

// Spawns the agent (no retries: a crashed chat or build is the builder's to
// restart) and registers it; the new terminal session's id.
Result<std::string> start_registered_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                           const pty::StageSpawnParams& params,
                                           const std::optional<std::string>& resume_session_id);

// Sends the event straight through the shell's emitter; a failed emit is ignored.
void emit_now(const platform::AppHandlePtr& app, std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace korvane::chat_launch
