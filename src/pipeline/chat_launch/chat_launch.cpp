// Chat agent starts: checks, texts, the spawn in the main checkout, the registration, the event.
#include "pipeline/chat_launch/chat_launch.h"

#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "base/utf8.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "pipeline/chat_launch/denied_tools.h"
#include "pipeline/chat_launch/session_texts.h"
#include "agents/pty/stage_spawn_params.h"
#include "store/state/state.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;

// One word serves as lock family, stage tag, document name and binding role. The live lookup
// searches by this tag, so the spawn must carry the same one.
constexpr std::string_view kChatRole = "chat";

}  // namespace

// Everything that can refuse the start runs before the spawn, and the event goes out only once the
// session is registered.
Result<agent_sessions::ChatStartResult> launch_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                            std::string_view chat_id,
                                                            std::optional<std::string> resume_session_id) {
  if (trim_white_space(sanitize_utf8(chat_id)).empty()) return fail(std::string("chat_id must not be empty"));
  const auto resume = KORVANE_TRY(resume_session_id_of(resume_session_id));
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  // This must stay in scope to the end of the function: it holds the start lock until the new
  // session is registered.
  const auto start = KORVANE_TRY(enter_agent_start(state, chat_id, kChatRole));
  // Returning ahead of the cap check lets a chat that is already running be reopened even when the
  // session limit is reached.
  if (start.live) return agent_sessions::ChatStartResult{*start.live, std::string(chat_id)};
  KORVANE_TRY(check_session_cap(state));
  const auto document = agent_docs::builtin_agent_document(kChatRole);
  if (!document) return fail(agent_docs::missing_agent_document_message(kChatRole));

  const auto model = agent_docs::extract_agent_model(kChatRole);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = std::string(chat_id);
  params.stage = std::string(kChatRole);
  // A resumed conversation gets only a short note to wait; a fresh one is told to load its context
  // and introduce itself.
  params.prompt = chat_first_message(chat_id, resume.has_value());
  params.system_prompt = chat_system_prompt(*document);
  params.permission_mode = "plan";
  params.max_turns = kAgentMaxTurns;
  params.mcp_binding = mcp_binding_when_serving(state, std::string(kChatRole), std::string(kChatRole));
  if (params.mcp_binding) params.mcp_binding->chat_id = std::string(chat_id);
  params.disallowed_tools = chat_denied_tools();
  params.model = model.model;
  params.effort = model.effort;
  // The session takes a share in the claim, which then outlasts this function's own hold on it.
  params.held_while_running = start.claim;

  agent_sessions::ChatStartResult started{KORVANE_TRY(start_registered_agent(app, state, params, resume)),
                                          std::string(chat_id)};
  emit_now(app, "korvane:chat-started", {{"chatId", started.chat_id}, {"sessionId", started.session_id}});
  return started;
}

}  // namespace korvane::chat_launch
