// The stage launch, step by step. Only the scope reset and the pre-launch sync
// write before the spawn; the terminal manager's lock is never held across
// the prompt build or the spawn.
#include "pipeline/launch/stage_launch.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "pipeline/launch/prelaunch_sync.h"
#include "pipeline/launch/stage_launch_record.h"
#include "pipeline/launch/stage_model.h"
#include "pipeline/launch/stage_tool_policy.h"
#include "agents/sessions/session_limits.h"
#include "base/text_lines.h"
#include "base/time_text.h"
#include "store/config/config_file.h"
#include "store/config/permission_tiers.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "base/logging/shared_warnings.h"
#include "git/presence/presence_heartbeat.h"
#include "agents/pty/agent_spawn.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"
#include "agents/pty/session_registration.h"
#include "records/task_id/task_id.h"
#include "records/task_state/enumerated_values.h"
#include "records/task_state/ownership_probe.h"
#include "store/state/agent_claim.h"
#include "store/session_cap/session_limit.h"
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"
#include "pipeline/stage_prompt/agent_roles.h"
#include "pipeline/stage_prompt/stage_prompt.h"
#include "pipeline/stage_prompt/task_text.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"
#include "agents/statusline/context_report.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/status_cell.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"

namespace korvane::agent_launch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSyncOfflineForRelease =
    "ERR_SYNC_OFFLINE: Release requires the sync orchestrator to be online so the merge can fetch and push. Open "
    "the sync panel to resolve readiness, or take the project online from the bottom bar.";

constexpr std::string_view kTarget = "korvane_lib::commands::agent";
constexpr std::string_view kWriteStateCategory = "agent.stage_started.write_state";
constexpr std::uint32_t kStageMaxTurns = 200;
constexpr std::string_view kFreshPassMode = "approve_initial";

Result<void> check_stage_name(std::string_view stage) {
  if (task_store::stage_index(stage) >= 0) return {};
  std::vector<std::string> names(task_store::kStageOrder.begin(), task_store::kStageOrder.end());
  return fail("Unknown stage: " + std::string(stage) + ". Valid stages: " + join_texts(names, ", "));
}

Result<void> check_task_stage(const records::StateJson& task, std::string_view task_id, std::string_view stage) {
  if (task.stage != stage)
    return fail("Task " + std::string(task_id) + " is in " + task.stage + " stage, expected " + std::string(stage));
  if (task.workflow &&
      std::find(task.workflow->stages.begin(), task.workflow->stages.end(), stage) == task.workflow->stages.end())
    return fail("Stage " + std::string(stage) +
                " is not in the task's workflow stages: " + join_texts(task.workflow->stages, ", "));
  return {};
}

// A fresh scope pass classifies the task again; "continue" keeps what it found.
Result<void> reset_scope_classification(const fs::path& task_folder, records::StateJson& task, std::string_view stage,
                                        std::string_view launch_mode) {
  if (stage != "scope" || launch_mode == "continue") return {};
  if (!task.workflow && !task.needs_architecture && !task.needs_design) return {};
  task.workflow.reset();
  task.needs_architecture.reset();
  task.needs_design.reset();
  task.updated_at = now_iso8601();
  return task_store::write_state_json(task_folder, task);
}

// Step 10's failure: a conflict has looped the task back already, so its
// implementer starts before the refusal is handed on.
Result<fs::path> ready_worktree(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                                std::string_view task_id, const fs::path& task_folder, records::StateJson& task) {
  auto synced = sync_worktree_before_launch(root, task_id, task_folder, task, app);
  if (synced || !synced.error().starts_with(error_prefix::kSyncConflict)) return synced;
  if (auto started = start_stage_agent_core(app, state, task_id, "implementation", std::nullopt, std::nullopt);
      !started)
    logging::warn_implementer_autostart_failed(started.error());
  return synced;
}

void record_presence(state::AppState& state, std::string_view task_id, std::string_view stage) {
  auto presence = state.presence.lock();
  if (presence.poisoned()) return;
  if (auto* heartbeat = dynamic_cast<presence::HeartbeatService*>(presence->get()))
    heartbeat->set_active_task(task_id, std::string(stage), records::ActivityStatus::running);
}

Result<state::AgentClaim> claim_stage_agent(const fs::path& task_folder, std::string_view task_id) {
  auto claimed = KORVANE_TRY(state::claim_agent(state::stage_agent_claim_key(task_folder)));
  if (!claimed)
    return fail(std::string(records::kActiveInAnotherDesktop) + ": " + std::string(task_id) +
                " has its agent running in another korvane window on this machine");
  return std::move(*claimed);
}

Result<std::optional<std::string>> live_session_of_stage(state::AppState& state, std::string_view task_id,
                                                         std::string_view stage, std::string_view launch_mode) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return pty::find_live_stage_session(*manager, task_id, stage, launch_mode);
}

// A launch whose mode opens a new pass of the stage ("approve_initial": the
// full pass after the first one was approved) replaces the stage's agent of the
// earlier pass instead of running beside it.
Result<void> stop_earlier_pass(state::AppState& state, std::string_view task_id, std::string_view stage,
                               std::string_view launch_mode) {
  if (launch_mode != kFreshPassMode) return {};
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  for (const auto& session :
       pty::live_task_sessions(*manager, task_id, [&](const pty::PtySession& live) { return live.stage() == stage; }))
    pty::stop_session(*session);
  return {};
}

Result<void> check_session_cap(state::AppState& state) {
  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  const std::size_t live = manager->count_live_sessions();
  manager.unlock();
  return refuse_at_session_cap(live, cap);
}

// Registers the spawned session; the live count with it included.
Result<std::size_t> register_session(state::AppState& state, const std::shared_ptr<pty::PtySession>& session) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) {
    pty::kill_session_now(*session);
    return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  }
  KORVANE_TRY(pty::insert_spawned_session(*manager, session));
  return manager->count_live_sessions();
}

// A release merges and pushes, so it waits for sync to be online. In
// pull-request completion a push refusal of the base branch is no obstacle: the
// release pushes only the task branch and opens a pull request. No orchestrator,
// or a lock a holder failed under, lets the launch go on.
Result<void> check_sync_online_for_release(state::AppState& state, const fs::path& root) {
  std::optional<records::SyncStatus> status;
  {
    auto held = state.sync_orchestrator.lock();
    if (held.poisoned() || !*held || !(*held)->status()) return {};
    auto snapshot = sync::sync_status_snapshot(*(*held)->status());
    if (!snapshot) return {};
    status = std::move(*snapshot);
  }
  if (records::is_online(status->mode)) return {};
  const auto* offline = std::get_if<records::work_state::Offline>(&status->mode);
  if (offline && offline->reason == records::OfflineReason::pushDenied &&
      config::configured_completion_mode(root / ".korvane") == "pull_request") {
    return {};
  }
  return fail(std::string(kSyncOfflineForRelease));
}

}  // namespace

Result<agent_sessions::SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app,
                                                                  state::AppState& state, std::string_view task_id,
                                                                  std::string_view stage,
                                                                  std::optional<std::string> mode,
                                                                  std::optional<std::string> resume_session_id) {
  KORVANE_TRY(validate_task_id(task_id));
  const std::string launch_mode = mode.value_or("start");
  // The id lands on the agent's command line and names its context file.
  if (resume_session_id && !statusline::is_valid_session_id(*resume_session_id))
    return fail(std::string(kInvalidResumeSessionId));
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(check_stage_name(stage));
  if (stage == "release") KORVANE_TRY(check_sync_online_for_release(state, root));

  const std::string role(*stage_prompt::agent_for_stage(stage));
  const fs::path task_folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  records::StateJson task = KORVANE_TRY(task_store::read_state_json(task_folder));
  KORVANE_TRY(check_task_stage(task, task_id, stage));
  // Before the first write: another window's agent may work in this worktree.
  const state::AgentClaim claim = KORVANE_TRY(claim_stage_agent(task_folder, task_id));
  // The prompt reads task.md only after the worktree is made and recorded: a
  // task.md it cannot read refuses the launch before anything is written.
  (void)KORVANE_TRY(stage_prompt::read_task_text(root, task_id));
  KORVANE_TRY(reset_scope_classification(task_folder, task, stage, launch_mode));
  const fs::path working_dir = KORVANE_TRY(ready_worktree(app, state, root, task_id, task_folder, task));

  const std::shared_ptr<PoisonableMutex> spawn_lock = KORVANE_TRY(state.lock_for_spawn(task_id));
  const auto spawn_held = spawn_lock->lock();  // a poisoned lock is taken all the same
  KORVANE_TRY(state.stop_task_stage_sessions(task_id, stage));
  if (auto live = KORVANE_TRY(live_session_of_stage(state, task_id, stage, launch_mode))) {
    // The stop above dropped the task's presence entry; its agent still runs.
    record_presence(state, task_id, stage);
    return agent_sessions::SessionStartResult{std::move(*live), std::string(task_id)};
  }
  KORVANE_TRY(stop_earlier_pass(state, task_id, stage, launch_mode));
  KORVANE_TRY(check_session_cap(state));

  const stage_prompt::StagePrompt prompt =
      KORVANE_TRY(stage_prompt::build_stage_prompt(root, task_id, stage, launch_mode));
  StageToolPolicy policy = stage_tool_policy(stage, config::configured_permission_tiers(root / ".korvane"));
  if (launch_mode == "autonomous") policy.permission_mode = "bypassPermissions";
  StageModelChoice chosen = choose_stage_model(role, task, stage, launch_mode);

  pty::StageSpawnParams params;
  params.cwd = working_dir;
  params.task_id = std::string(task_id);
  params.stage = std::string(stage);
  params.prompt = prompt.stage_prompt;
  params.system_prompt = prompt.agent_instructions;
  params.permission_mode = std::move(policy.permission_mode);
  params.max_turns = kStageMaxTurns;
  // Without a running server the agent starts without MCP access.
  if (state.mcp_port() && state.mcp_token())
    params.mcp_binding = agent_tokens::AgentBinding{std::string(task_id), std::string(stage), role};
  params.disallowed_tools = std::move(policy.disallowed_tools);
  params.max_retries = agent_sessions::max_agent_retries(state);
  params.model = chosen.model;
  params.effort = std::move(chosen.effort);
  params.launch_mode = launch_mode;
  params.exclude_dynamic_sections = true;
  // The session holds the task's claim until it is stopped or has ended, and
  // a crash retry takes it over, so no other window starts an agent between.
  params.held_while_running = std::make_shared<const state::AgentClaim>(claim);
  const auto session = KORVANE_TRY(pty::spawn_stage_pty(app, params, std::move(resume_session_id), 0));
  const std::size_t concurrent = KORVANE_TRY(register_session(state, session));

  const std::string& session_id = session->session_id();
  if (app)
    emit_to_frontend(app, "korvane:stage-started", {{"taskId", task_id}, {"sessionId", session_id}, {"stage", stage}});
  record_presence(state, task_id, stage);
  telemetry::track(state, "agent.started", agent_started_properties(task_id, stage, launch_mode, concurrent, task));
  // A failed write is reported and the launch still stands.
  if (auto recorded = record_started_stage(task_folder, stage, launch_mode, session_id, chosen.model); !recorded)
    logging::log_error(kTarget, "[" + std::string(kWriteStateCategory) + "] reported error",
                       {{"category", std::string(kWriteStateCategory)}, {"error", recorded.error()}});
  return agent_sessions::SessionStartResult{session_id, std::string(task_id)};
}

}  // namespace korvane::agent_launch
