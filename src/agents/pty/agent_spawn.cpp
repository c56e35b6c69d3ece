// The agent spawn, step by step.
#include "agents/pty/agent_spawn.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "agents/cli/agent_cli.h"
#include "agents/mcp_config/agent_mcp_config.h"
#include "agents/sessions/context_reading_json.h"
#include "agents/sessions/context_session.h"
#include "agents/settings/agent_guard_settings.h"
#include "base/ids.h"
#include "services/crash_reporting/error_reporting.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "agents/pty/agent_command.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/session_listing.h"
#include "agents/pty/session_reader.h"
#include "agents/pty/run_history.h"
#include "agents/pty/session_recovery.h"
#include "agents/pty/system_prompt_file.h"
#include "agents/pty/timeout_watchdog.h"
#include "agents/pty/unreachable_tools_notice.h"
#include "agents/session_ledger/session_ledger.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLedgerCategory = "pty.spawn_stage.session_ledger_append";

// What a spawn has made so far, undone when it fails; handed to the session
// when it succeeds.
class SpawnUndo {
 public:
  SpawnUndo() = default;
  SpawnUndo(const SpawnUndo&) = delete;
  SpawnUndo& operator=(const SpawnUndo&) = delete;
  ~SpawnUndo() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)();
  }
  void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  std::vector<std::function<void()>> disarm() { return std::exchange(steps_, {}); }

 private:
  std::vector<std::function<void()>> steps_;
};

// The crash reporter's performance transaction of one spawn, ended however it returns.
class SpawnTransaction {
 public:
  explicit SpawnTransaction(const std::string& stage) : transaction_("stage.spawn:" + stage, "agent.spawn") {}
  ~SpawnTransaction() { transaction_.finish(); }
  SpawnTransaction(const SpawnTransaction&) = delete;
  SpawnTransaction& operator=(const SpawnTransaction&) = delete;

 private:
  crash_reporting::Transaction transaction_;
};

std::shared_ptr<state::AppState> state_of(const platform::AppHandlePtr& app) {
  return app ? app->state<state::AppState>() : nullptr;
}

Result<void> check_version(const agent_cli::ResolvedCli& cli, state::AppState* state) {
  const auto version = agent_cli::get_engine_version(cli.program);
  auto meets = agent_cli::claude_cli_meets_minimum(version);
  if (meets) return {};
  if (state)
    telemetry::track(*state, "agent.version_blocked",
                     {{"detected_version", version.value_or("")},
                      {"minimum_version", std::string(agent_cli::kMinimumClaudeVersion)}});
  return meets;
}

// `settings_file` is the session's settings, whose hook holds the first turn
// until the token's listing writes the marker beside it.
Result<std::optional<agent_mcp_config::AgentMcpConfig>> prepare_mcp(
    const StageSpawnParams& params, const std::shared_ptr<state::AppState>& state,
    const std::optional<fs::path>& settings_file, const std::shared_ptr<agent_tokens::AgentActivity>& activity,
    SpawnUndo& undo) {
  if (!params.mcp_binding) return std::optional<agent_mcp_config::AgentMcpConfig>();
  if (!state) return fail(std::string(state::kMcpServerNotStarted));
  auto folder = agent_mcp_config::agent_config_dir();
  if (!folder) return fail(std::string(agent_mcp_config::kMcpConfigFailure) + "no folder private to the user");
  agent_tokens::AgentBinding binding = *params.mcp_binding;
  if (!binding.project_root)
    if (auto root = state->current_repo_path()) binding.project_root = *root;
  if (settings_file)
    binding.tools_listed =
        std::make_shared<agent_tokens::ToolsListedMarker>(agent_settings::tools_listed_marker_path(*settings_file));
  binding.activity = activity;
  auto config = KORVANE_TRY(agent_mcp_config::prepare_agent_mcp_config(*state, std::move(binding), *folder));
  undo.add([weak = std::weak_ptr<state::AppState>(state), config] {
    if (auto live = weak.lock())
      (void)agent_mcp_config::release_agent_mcp_config(*live, config);
    else
      (void)agent_mcp_config::remove_mcp_config_file(config.file);
  });
  return std::optional<agent_mcp_config::AgentMcpConfig>(std::move(config));
}

// The ledger row of a fresh conversation, the context registration and the
// front end's "context:session"; none for the run terminal's stage.
void bind_conversation(const platform::AppHandlePtr& app, state::AppState* state, const StageSpawnParams& params,
                       const PtySession& session, bool resumed) {
  const auto owner_kind = session_ledger::ledger_owner_kind(params.stage);
  if (!owner_kind || !state) return;
  const std::string& conversation = *session.launch().claude_session_uuid;
  if (!resumed) {
    auto root = state->current_repo_path();
    Result<void> recorded = root ? record_session_in_ledger(*state,
                                                            {conversation, std::string(*owner_kind), params.task_id,
                                                             params.stage, session.started_at(), session.session_id()},
                                                            *root)
                                 : Result<void>(fail(root.error()));
    if (!recorded)
      logging::log_error(kPtyTarget, "[" + std::string(kLedgerCategory) + "] reported error",
                         {{"category", std::string(kLedgerCategory)}, {"error", recorded.error()}});
  }
  agent_sessions::register_context_session(*state, conversation, *owner_kind, params.task_id, params.stage,
                                           params.cwd.string());
  const context_gauge::ContextSessionEvent event{conversation, std::string(*owner_kind), params.task_id, params.stage,
                                                 resumed};
  if (app) emit_json_text_now(app, "context:session", agent_sessions::context_session_event_json(event));
}

}  // namespace

Result<std::shared_ptr<PtySession>> spawn_stage_pty(const platform::AppHandlePtr& app, const StageSpawnParams& params,
                                                    std::optional<std::string> resume_session_id,
                                                    std::uint32_t retry_count) {
  const SpawnTransaction transaction(params.stage);
  logging::log_info(kPtyTarget, "pty session spawn requested",
                    {{"category", "terminal"}, {"stage", params.stage}, {"retry_count", retry_count}});
  const auto state = state_of(app);
  const auto installed = state::services_of(app)->installed;

  const auto cli = KORVANE_TRY(agent_cli::resolve_claude_cli());
  KORVANE_TRY(check_version(cli, state.get()));

  // What a retry starts again, only while retries are left.
  std::optional<StageSpawnParams> retry_copy;
  if (retry_count < params.max_retries) retry_copy = params;
  // The session's record outlives its run: what the run holds is the recovery's to hand on.
  if (retry_copy) retry_copy->held_while_running.reset();

  SpawnUndo undo;
  // An agent given korvane's server sends its first turn once it has korvane's tools.
  const auto settings = KORVANE_TRY(agent_settings::write_agent_guard_settings(
      params.stage, params.cwd, params.task_id, *installed, params.mcp_binding.has_value()));
  if (settings) undo.add([file = *settings] { agent_settings::remove_agent_guard_settings(file); });
  // What the agent does through korvane's tools, from its start on; the session keeps it for the stage page.
  const auto activity =
      params.mcp_binding ? std::make_shared<agent_tokens::AgentActivity>(std::chrono::system_clock::now()) : nullptr;
  const auto mcp = KORVANE_TRY(prepare_mcp(params, state, settings, activity, undo));
  const fs::path prompt_file = KORVANE_TRY(write_system_prompt_file(params.system_prompt));
  // The session owns the file once it exists; until then this removes it.
  SpawnUndo prompt_undo;
  prompt_undo.add([prompt_file] {
    std::error_code ignored;
    fs::remove(prompt_file, ignored);
  });

  const std::string conversation = resume_session_id.value_or(new_uuid_v4());
  auto arguments = agent_arguments({.params = params,
                                    .resume_session_id = resume_session_id,
                                    .claude_session_uuid = conversation,
                                    .system_prompt_file = prompt_file,
                                    .mcp_config_file = mcp ? std::optional<fs::path>(mcp->file) : std::nullopt,
                                    .settings_file = settings});
  KORVANE_TRY(check_command_line_length(arguments));
  // The session's id is also the mark its processes carry, so that the next
  // start can tell whether the agent of an unended stage still runs anywhere.
  const std::string session_id = new_ulid_lower();
  auto command = build_agent_command(cli, std::move(arguments), params.cwd, installed->context_drop_dir.get());
  command.session_mark = session_id;
  command.owner =
      platform::SessionOwner{.kind = std::string(session_ledger::ledger_owner_kind(params.stage).value_or("utility")),
                             .id = params.task_id,
                             .stage = params.stage,
                             .project = {}};
  std::fprintf(stderr, "%s\n", spawn_diagnostic_line(params).c_str());

  auto started = platform::PosixPty::spawn(command);
  if (!started) {
    if (platform::failed_to_open_terminal(started.error())) return fail("Failed to open PTY: " + started.error());
    return fail("Failed to spawn claude process: " + started.error());
  }
  std::shared_ptr<platform::PosixPty> terminal = std::move(*started);
  std::fprintf(stderr, "[spawn_stage_pty] spawned child pid=Some(%d)\n", static_cast<int>(terminal->pid()));

  SessionLaunch launch{.launch_mode = params.launch_mode,
                       .claude_session_uuid = conversation,
                       .child_pid = static_cast<std::uint32_t>(terminal->pid()),
                       .retry_count = retry_count,
                       .max_retries = params.max_retries,
                       .max_runtime_secs = params.max_runtime_secs,
                       .spawn_params = retry_copy,
                       .activity = activity,
                       .timings = state::services_of(app)->session_timings};
  // From here a failure drops the session, which kills the tree and lets go
  // of every file and the token.
  auto session = std::make_shared<PtySession>(session_id, params.task_id, params.stage, posix_session_process(terminal),
                                              posix_session_input(terminal), std::move(launch), prompt_file);
  prompt_undo.disarm();
  for (auto& release : undo.disarm()) session->hold_until_released(std::move(release));
  if (params.held_while_running) session->hold_until_ended([held = params.held_while_running] { (void)held; });
  // A pane that opens after the agent started (a reload, a second window, a task
  // opened later) replays what the agent already wrote.
  session->set_run_history(std::make_shared<RunHistory>());

  if (auto watching = start_timeout_watchdog(watchdog_context_of(*session, params.idle_timeout_secs)); !watching) {
    kill_session_now(*session);
    return fail("Failed to spawn claude process: " + watching.error());
  }

  if (mcp && state)
    if (auto port = state->mcp_port())
      announce_when_tools_unreachable(
          app, *session, *port,
          settings ? std::optional(agent_settings::tools_listed_marker_path(*settings)) : std::nullopt);

  auto reader = reader_context_of(session, terminal, app);
  reader.scan_for_phantom_resume = resume_session_id.has_value();
  // A replacement starts a fresh conversation with the same parameters; the
  // application is held weakly so a reader never keeps it alive.
  reader.recover = make_session_recovery(
      app, recovery_inputs_of(*session, params, resume_session_id.has_value()),
      [weak_app = std::weak_ptr<platform::AppHandle>(app)](
          const StageSpawnParams& again, std::uint32_t retries) -> Result<std::shared_ptr<PtySession>> {
        auto handle = weak_app.lock();
        if (!handle) return fail(std::string("The application has ended"));
        return spawn_stage_pty(handle, again, std::nullopt, retries);
      });
  if (auto reading = start_session_reader(std::move(reader)); !reading) {
    kill_session_now(*session);
    return fail("Failed to spawn claude process: " + reading.error());
  }

  bind_conversation(app, state.get(), params, *session, resume_session_id.has_value());
  return session;
}

}  // namespace korvane::pty
