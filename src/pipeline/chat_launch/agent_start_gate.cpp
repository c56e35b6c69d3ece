// The shared steps of chat, build and suggester starts.
#include "pipeline/chat_launch/agent_start_gate.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "agents/sessions/session_limits.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "agents/pty/agent_spawn.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"
#include "agents/pty/session_registration.h"
#include "store/session_cap/session_limit.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"
#include "agents/statusline/context_report.h"

namespace korvane::chat_launch {

// The text is cleaned and trimmed before it is judged, so "  abc-1 " resumes "abc-1" while "a b"
// fails on its inner space. Callers pass the result on unchanged, and its presence alone decides
// between a resumed and a fresh conversation.
Result<std::optional<std::string>> resume_session_id_of(const std::optional<std::string>& given) {
  if (!given) return std::optional<std::string>();
  const std::string trimmed(trim_white_space(sanitize_utf8(*given)));
  // Blank has to be caught before the validity check, which wants at least one character: a blank
  // id means a fresh start, not an error.
  if (trimmed.empty()) return std::optional<std::string>();
  if (!statusline::is_valid_session_id(trimmed))
    return fail("Invalid resume session id: it must be 1 to 128 letters, digits, '_' or '-'");
  return std::optional<std::string>(trimmed);
}

Result<std::size_t> live_session_count(state::AppState& state) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return manager->count_live_sessions();
}

// The count is a snapshot: the manager's lock is released before the comparison, so other sessions
// may start before this one spawns. register_spawned_session therefore applies the manager's own
// limit again at insertion.
Result<void> check_session_cap(state::AppState& state) {
  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  const std::size_t live = KORVANE_TRY(live_session_count(state));
  return refuse_at_session_cap(live, cap);
}

std::optional<agent_tokens::AgentBinding> mcp_binding_when_serving(state::AppState& state, std::string stage,
                                                                   std::string role) {
  // Port and token are both needed. The task id stays empty in the binding; the chat or build
  // launcher adds its own id afterwards.
  if (!state.mcp_port() || !state.mcp_token()) return std::nullopt;
  return agent_tokens::AgentBinding{.task_id = std::nullopt, .stage = std::move(stage), .role = std::move(role)};
}

// The agent's process is already running here, so a failure must not simply return: the session
// would run on with no entry in the manager to find or count it by.
Result<void> register_spawned_session(state::AppState& state, const std::shared_ptr<pty::PtySession>& session) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) {
    std::string error = state::agent_pty_manager_lock_error(std::move(manager));
    pty::kill_session_now(*session);
    return fail(std::move(error));
  }
  return pty::insert_spawned_session(*manager, session);
}

// Launchers store the chat or build id as the spawn's task id and the role as its stage, and this
// pair is what the lookup matches.
Result<std::optional<std::string>> live_session_of(state::AppState& state, std::string_view owner_id,
                                                   std::string_view role) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return pty::find_live_stage_session(*manager, owner_id, role, "");
}

// For root /repo, role "chat" and owner "c1" the path is /repo/.korvane/chat-agents/c1. The role
// in the folder name keeps a chat and a build with the same id apart.
state::AgentClaimKey chat_or_build_claim_key(const std::filesystem::path& root, std::string_view owner_id,
                                             std::string_view role) {
  // Only the key's text names the lock file: the folder need not exist.
  return {root / ".korvane" / (std::string(role) + "-agents") / std::string(owner_id), std::string(role)};
}

Result<HeldAgentStart> enter_agent_start(state::AppState& state, std::string_view owner_id, std::string_view role) {
  auto lock = KORVANE_TRY(state.lock_for_spawn(std::string(role) + ":" + std::string(owner_id)));
  auto guard = KORVANE_TRY(lock->lock_or_fail("Failed to lock " + std::string(role) + " start: "));
  // The lookup must follow the lock: a second start that waited here then finds the session the
  // first one registered, instead of spawning another.
  auto live = KORVANE_TRY(live_session_of(state, owner_id, role));
  if (live) return HeldAgentStart{std::move(lock), std::move(guard), std::move(live), nullptr};
  // Another window on this repository is another process, whose manager holds its own agents.
  const auto root = KORVANE_TRY(state.current_repo_path());
  auto claimed = KORVANE_TRY(state::claim_agent(chat_or_build_claim_key(root, owner_id, role)));
  if (!claimed) {
    const std::string what = role == "build" ? "Build " : "Chat ";
    return fail(what + std::string(owner_id) + " has its agent running in another korvane window on this machine");
  }
  // The claim is shared so that the spawn parameters can hold it beyond this start. In
  // HeldAgentStart the lock is declared before the guard, so the guard is destroyed first, while
  // its mutex still exists.
  return HeldAgentStart{std::move(lock), std::move(guard), std::nullopt,
                        std::make_shared<const state::AgentClaim>(std::move(*claimed))};
}

Result<std::string> start_registered_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                           const pty::StageSpawnParams& params,
                                           const std::optional<std::string>& resume_session_id) {
  auto session = KORVANE_TRY(pty::spawn_stage_pty(app, params, resume_session_id, 0));
  KORVANE_TRY(register_spawned_session(state, session));
  return session->session_id();
}

// Without an app handle the event is skipped. The ordered payload keeps its keys in the order the
// caller wrote them.
void emit_now(const platform::AppHandlePtr& app, std::string_view event, const nlohmann::ordered_json& payload) {
  if (app) emit_json_text_now(app, std::string(event), codec::to_compact_json(payload));
}

}  // namespace korvane::chat_launch
