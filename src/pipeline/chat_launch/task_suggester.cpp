// Starting the suggester: sign-in, slots, texts, the print-mode spawn, the
// "running" event, the registration and the monitor.
#include "pipeline/chat_launch/task_suggester.h"

#include <utility>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/sessions/session_limits.h"
#include "base/error_prefixes.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "pipeline/chat_launch/session_texts.h"
#include "pipeline/chat_launch/suggestion_monitor.h"
#include "pipeline/chat_launch/task_suggestions_event.h"
#include "agents/pty/agent_spawn.h"
#include "agents/pty/pty_session.h"
#include "store/state/state.h"

namespace korvane::chat_launch {

Result<std::string> suggest_starter_tasks(const platform::AppHandlePtr& app, state::AppState& state,
                                          const SigninProbe& probe_signin) {
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  const std::filesystem::path korvane_dir = root / ".korvane";
  auto run = SuggesterRun::claim();
  if (!run) return fail(std::string("A task suggestion run is already in progress"));

  const SigninVerdict signin = probe_signin(root);
  if (!signin.confirmed) {
    run->release();
    emit_task_suggestions_failed(app, "Sign-in not confirmed");
    return fail(
        error_prefix::with_prefix(error_prefix::kSigninUnconfirmed, "sign-in not confirmed (" + signin.detail + ")"));
  }

  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  const std::size_t live = KORVANE_TRY(live_session_count(state));
  if (live >= cap)
    return fail("All agent slots busy (" + std::to_string(live) + "/" + std::to_string(cap) + "). Retry later.");

  const auto model = agent_docs::extract_agent_model(kSuggesterRole);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = std::string(kSuggesterStage);
  params.stage = std::string(kSuggesterStage);
  params.prompt = suggester_first_message();
  params.system_prompt = suggester_system_prompt(root, agent_docs::builtin_agent_document(kSuggesterRole).value_or(""));
  params.permission_mode = "bypassPermissions";
  params.max_turns = kAgentMaxTurns;
  params.mcp_binding = mcp_binding_when_serving(state, std::string(kSuggesterStage), std::string(kSuggesterRole));
  params.disallowed_tools = std::vector<std::string>{};
  params.print_mode = true;
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");

  auto session = KORVANE_TRY(pty::spawn_stage_pty(app, params, std::nullopt, 0));
  emit_task_suggestions_running(app);
  KORVANE_TRY(register_spawned_session(state, session));
  const std::string session_id = session->session_id();
  if (auto watching = start_suggestion_monitor(app, session_id, korvane_dir, std::move(*run)); !watching) {
    pty::kill_session_now(*session);
    return fail(watching.error());
  }
  return session_id;
}

}  // namespace korvane::chat_launch
