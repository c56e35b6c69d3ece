// A curator run's start: sign-in, the "already running" check, slots, texts,
// the watched print-mode spawn, the "running" status and the monitor.
#include "knowledge/curator/curator_launch.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "agents/sessions/session_limits.h"
#include "base/error_prefixes.h"
#include "base/time_text.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "knowledge/curator/curator_status_changes.h"
#include "knowledge/curator/curator_watch.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "base/logging/log.h"
#include "platform/process_values/process_values.h"
#include "agents/pty/stage_spawn_params.h"
#include "reviews/store/curator_status_file.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::curator {
namespace {

namespace fs = std::filesystem;

// Starts a curator run and records it as running. run_matrix_curator probes the sign-in first,
// then, under a process-wide mutex, takes the machine-wide claim, looks for a live run in the
// status file and the terminal manager, checks the slots and spawns the agent. Once a session
// exists, a callback writes the "running" status, emits the event and starts the monitor that
// follows the run. The status file is shared with the code that ends or repairs runs, so it is
// locked here for each separate read or write.
constexpr std::string_view kCuratorLaunchTarget = "korvane_lib::curator";
constexpr std::uint32_t kCuratorMaxTurns = 200;

// One curator start at a time in this process, from the "already running"
// check to the "running" write. The status file's keyed lock is taken only
// around its quick reads and writes, so no reader of the status waits on the
// agent CLI's start.
std::mutex curator_start_mutex;

void warn_launch(const std::string& line) { logging::log_warn(kCuratorLaunchTarget, line); }

// The lock lives until the write has returned. The error may come from either the locking or the
// writing, and the callers in this file log it and carry on.
Result<void> write_status_locked(const fs::path& korvane_folder, const records::CuratorStatus& status) {
  auto held = KORVANE_TRY(reviews::lock_curator_status(korvane_folder));
  return reviews::write_curator_status(korvane_folder, status);
}

// "Failed to lock PTY manager: {}" or whether the manager holds the session.
Result<bool> manager_holds(state::AppState& state, const std::string& session_id) {
  auto manager = state.pty_manager.lock();
  // A poisoned lock is an error rather than "not held": answering false would let a second curator
  // start beside one that may still be alive.
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return static_cast<bool>(manager->get_session(session_id));
}

// Always returns an error; the status write before it is best effort, so a failed write does not
// hide the sign-in reason. For the reason "timeout" the file gets "signin_unconfirmed:timeout" and
// the caller a message with "sign-in not confirmed (timeout)". The record is built from scratch,
// so nothing of the previous one survives.
Result<std::string> refuse_unconfirmed_signin(const fs::path& korvane_folder, const std::string& reason) {
  const std::string now = now_iso8601();
  records::CuratorStatus refused;
  refused.status = records::kCuratorFailed;
  refused.started_at = now;
  refused.completed_at = now;
  refused.error = "signin_unconfirmed:" + reason;
  if (auto written = write_status_locked(korvane_folder, refused); !written)
    warn_launch("Warning: failed to write curator sign-in refusal status: " + written.error());
  return fail(error_prefix::with_prefix(error_prefix::kSigninUnconfirmed, "sign-in not confirmed (" + reason + ")"));
}

pty::StageSpawnParams curator_spawn_params(state::AppState& state, const fs::path& root) {
  const auto model = agent_docs::extract_agent_model(kCuratorRole);
  pty::StageSpawnParams params;
  params.cwd = root;
  // The run belongs to no task, so the stage word stands in as its task id.
  params.task_id = std::string(kCuratorStage);
  params.stage = std::string(kCuratorStage);
  params.prompt = curator_initial_prompt();
  // Without a built-in document the empty view makes curator_system_prompt leave out the separator
  // and send the role text alone.
  params.system_prompt =
      curator_system_prompt(root, agent_docs::builtin_agent_document(kCuratorRole).value_or(std::string_view()));
  params.permission_mode = "bypassPermissions";
  params.max_turns = kCuratorMaxTurns;
  params.mcp_binding =
      chat_launch::mcp_binding_when_serving(state, std::string(kCuratorStage), std::string(kCuratorRole));
  params.disallowed_tools = std::vector<std::string>(kCuratorDeniedTools.begin(), kCuratorDeniedTools.end());
  params.print_mode = true;
  // The role's own document may set model and effort; each falls back separately, so a document
  // naming only a model still runs with "medium" effort.
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  return params;
}

}  // namespace

// The key contains the project's folder, so curators of different projects do not block each
// other.
state::AgentClaimKey curator_claim_key(const fs::path& korvane_folder) {
  return {korvane_folder / "reviews" / "curator", "curator"};
}

agent_cli::ClaudeSigninStatus probe_agent_cli_signin(const fs::path& root) {
  return agent_cli::probe_claude_signin(root);
}

std::string curator_role_text(const fs::path& root) {
  return "You are the korvane lens-by-area taxonomy curator. Scan the project at " + root.string() +
         " and declare the areas of the codebase worth reviewing, favouring stable area identities over churn. "
         "Submit your proposed area list through the korvane_submit_taxonomy MCP tool only — you never write "
         "taxonomy.json directly. The review lens family is fixed and is given to you in your context; you curate "
         "only the area axis.";
}

std::string curator_system_prompt(const fs::path& root, std::string_view agent_document) {
  std::string prompt = curator_role_text(root);
  if (!agent_document.empty()) prompt += "\n\n---\n\n" + std::string(agent_document);
  return prompt;
}

std::string curator_initial_prompt() {
  return "## Load Your Working Context First\n\nYour working context for this taxonomy curation is delivered through "
         "a tool call. Before scanning the project, call the `korvane_get_curator_context` tool and read the result "
         "in full, then follow it.\n\nMake this call yourself: it must be your own direct tool call and your first "
         "tool call. Do NOT delegate the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — "
         "spawning a helper to load context stalls the session on an unloaded tool schema and forces the builder "
         "to restart.";
}

Result<std::string> run_matrix_curator(const platform::AppHandlePtr& app, state::AppState& state,
                                       const CuratorSigninProbe& probe) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane_folder = root / ".korvane";
  // The probe runs the agent CLI for up to a minute: before the lock, never under it.
  const agent_cli::ClaudeSigninStatus signin = probe(root);

  // Two triggers at the same moment start one run, also in two windows.
  std::lock_guard starting(curator_start_mutex);
  // An error here means the claim could not be attempted; an empty result means another holder has
  // it, which is reported as a run already going.
  const auto claim = KORVANE_TRY(state::claim_agent(curator_claim_key(korvane_folder)));
  if (!claim) return fail(std::string(kCuratorAlreadyRunning));
  records::CuratorStatus current;
  {
    // Held only for this read. The launch callback below takes the same lock again for its write,
    // so it must be free by then.
    auto held = KORVANE_TRY(reviews::lock_curator_status(korvane_folder));
    current = reviews::load_curator_status(korvane_folder);
  }
  // A "running" record alone does not block a start: its session must still be held by the
  // terminal manager. A record left by a dead session, or one without a session id, is passed over
  // and later replaced.
  if (current.status == records::kCuratorRunning && current.session_id &&
      KORVANE_TRY(manager_holds(state, *current.session_id)))
    return fail(std::string(kCuratorAlreadyRunning));
  // Checked only after the running checks, since the refusal overwrites the status file and would
  // otherwise replace the record of a live run with "failed".
  if (!signin.authenticated) return refuse_unconfirmed_signin(korvane_folder, signin.reason);

  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  const std::size_t live = KORVANE_TRY(chat_launch::live_session_count(state));
  // With a cap of 4, 3 live sessions let the run start and 4 refuse it. This refusal leaves the
  // status file as it was.
  if (live >= cap)
    return fail("All agent slots busy (" + std::to_string(live) + "/" + std::to_string(cap) + "). Retry later.");

  pty::StageSpawnParams params = curator_spawn_params(state, root);
  // Puts a copy of the claim into the spawn parameters, because the local one ends with this
  // function while the agent goes on running.
  params.held_while_running = std::make_shared<const state::AgentClaim>(*claim);
  // Taken before the agent starts, so source edits made during the run differ from it and the map
  // can later be seen as stale.
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root);
  // The callback captures locals by reference, so it must run before this call returns.
  return agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& session_id) -> Result<void> {
    records::CuratorStatus running;
    running.status = records::kCuratorRunning;
    running.started_at = now_iso8601();
    running.session_id = session_id;
    running.owner_device = local_device_id();
    // A failed write does not stop the run; only a failure to start the monitor is returned as an
    // error.
    if (auto written = write_status_locked(korvane_folder, running); !written)
      warn_launch("Warning: failed to write curator status: " + written.error());
    // Sent before the monitor starts, so "running" goes out ahead of any end the monitor reports.
    emit_curator_status_changed(app, running.status, std::nullopt, session_id);
    auto watching = start_curator_monitor(app, {korvane_folder, session_id, fingerprint});
    // The agent is killed on this error; its run ends as a dead session's would.
    if (!watching) mark_curator_run_failed(app, korvane_folder, session_id, running);
    return watching;
  });
}

}  // namespace korvane::curator
