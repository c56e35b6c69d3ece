// korvane_report_test_results and korvane_phase_complete: an implementer
// reports its check suite's outcome and records a phase as done, once the
// newest report of the phase passes and the worktree merges with its base.
#include "mcp/phases/phase_tools.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/error_prefixes.h"
#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/phases/test_results.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_input.h"
#include "agents/pty/session_lookup.h"
#include "agents/pty/unix_seconds.h"
#include "pipeline/stage_pipeline/approval/sync_retry.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Records test reports and phase completions as events in the task's state, which is also where
// the completion gates look for them. A report is stored whether it passes or not; it is judged
// later, when phase_complete asks for it. A completion passes the gates, then the sync with the
// base branch, then the gates again inside the state update, and only then is its event written.
// Both tools end by requesting a commit of the task's artifacts and telling the frontend, after
// the state has been saved.
ToolOutcome report_test_results(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  TestCounts counts;
  counts.passed = KORVANE_TRY(required_integer_arg(arguments, "passed"));
  counts.failed = KORVANE_TRY(required_integer_arg(arguments, "failed"));
  // A missing count of skipped tests is 0, whereas passed and failed are required.
  counts.skipped = optional_integer_arg(arguments, "skipped").value_or(0);
  const std::string details = optional_string_arg(arguments, "details").value_or("");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    task.updated_at = now_iso8601();
    // The report is filed under the phase the state is in, not one named by the agent, and carries
    // the same time as updated_at.
    task.events.push_back(test_results_event(counts, details, task.phase, task.updated_at));
    return {};
  }));
  sync::request_task_artifact_commit(*state, task_id, "update");
  emit_to_frontend(app, "mcp:test-results",
                   json{{"details", details},
                        {"failed", counts.failed},
                        {"passed", counts.passed},
                        {"skipped", counts.skipped},
                        {"taskId", task_id}});
  return tool_text_result(test_results_text(counts));
}

// The arguments of one completion call, gathered so that both runs of the gates and the event see
// the same values.
struct PhaseArguments {
  std::string task_id;
  std::int64_t phase = 0;  // as the agent counts, from 1
  std::string summary;
  json artifacts = json::array();
};

// Tells whether the state's current phase already has its completion event. This matters when the
// phase number was not advanced on completion: with phase 2 recorded and the state still at 2, a
// repeated call is recognised and adds no second event.
bool phase_completed_recorded(const records::StateJson& task) {
  for (const auto& event : task.events) {
    if (!event.is_object() || event.value("type", json()) != "phase_completed") continue;
    auto phase = event.find("phase");
    if (phase != event.end() && phase->is_number_integer() && *phase == task.phase) return true;
  }
  return false;
}

// The checks that need nothing but the state: an early answer, a refusal, or
// nothing when the completion may be recorded.
Result<std::optional<std::string>> phase_gates(const records::StateJson& task, const PhaseArguments& call) {
  // The replies name the phase the agent gave, while the gates for a recorded completion and for
  // test results look at the state's own phase.
  const std::string phase = std::to_string(call.phase);
  // Has to precede the general test for the final phase. At 3 of 3, a call for phase 3 gets this
  // answer as a success, and a call for phase 2 gets the failure below.
  if (task.phase == task.total_phases && call.phase == task.total_phases)
    return "Phase " + phase + " already completed. Final phase \u2014 call korvane_request_review to advance the task.";
  if (task.phase >= task.total_phases)
    return fail("Task is already at the final phase (" + std::to_string(task.phase) + "/" +
                std::to_string(task.total_phases) + ")");
  if (phase_completed_recorded(task))
    return "Phase " + phase +
           " already completed (idempotent retry \u2014 milestone recorded once). Continue with the next step.";
  // Asked last, so a repeated call for a recorded phase is answered without looking at its test
  // report.
  KORVANE_TRY(check_phase_test_results(task.events, task.phase));
  // An empty optional means go on; a text is a finished answer and an error a refusal.
  return std::optional<std::string>{};
}

// What the agent is told, and the call's failure, when the sync gate holds.
struct SyncGateRefusal {
  // Pasted into the agent's terminal, with the steps to take and the detail.
  std::string feedback;
  // The shorter text returned as the tool call's error, with a prefix from error_prefix.
  std::string failure;
};

// Maps the two outcomes that hold the gate to texts. Any other outcome gives none, and the
// completion goes on.
std::optional<SyncGateRefusal> sync_gate_refusal(const stage_pipeline::SyncRetryOutcome& outcome) {
  if (const auto* conflict = std::get_if<stage_pipeline::SyncRetryConflict>(&outcome)) {
    const std::string& base = conflict->base_branch;
    return SyncGateRefusal{
        "Sync gate blocked korvane_phase_complete: the feature branch cannot auto-merge with `" + base +
            "`.\n\nResolve the merge conflict in the worktree (see `git status` for unmerged paths), commit the "
            "resolution with `git commit -m \"merge: resolve conflict with " +
            base +
            "\"`, then retry korvane_phase_complete. Do NOT call korvane_request_review yet.\n\nConflict detail:\n" +
            conflict->message,
        error_prefix::with_prefix(error_prefix::kSyncConflict,
                                  "feature branch cannot auto-merge with " + base +
                                      ". Resolve the merge conflict in the worktree, commit the resolution, then "
                                      "retry korvane_phase_complete.")};
  }
  // Shares the conflict's error prefix, but the texts differ: here the agent is told to update
  // git, not to edit the worktree.
  if (const auto* tooling = std::get_if<stage_pipeline::SyncRetryGitToolingError>(&outcome)) {
    return SyncGateRefusal{
        "Sync gate blocked korvane_phase_complete: the merge with `" + tooling->base_branch +
            "` could not be computed by the installed git. This is a tooling problem, not a source conflict \u2014 "
            "there is nothing to resolve in the worktree.\n\n" +
            tooling->detail + "\n\nUpdate git as described, then retry korvane_phase_complete.",
        error_prefix::with_prefix(error_prefix::kSyncConflict, tooling->detail)};
  }
  return std::nullopt;
}

// Pastes the refusal into the task's agent terminal (its ESC bytes removed by
// the paste); only a poisoned manager lock is the call's concern.
Result<void> tell_agent(state::AppState& state, std::string_view task_id, std::string_view feedback) {
  {
    // This block only tests the lock for poison. The guard ends with the block, so it is not held
    // during the paste.
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  }
  (void)pty::type_into_task_session(state, task_id, feedback, std::nullopt);
  // Reached whether or not the paste worked; its result is discarded, so a task without a terminal
  // still gets its refusal as the call's error.
  return {};
}

// The agent's terminal counts as active now, so the idle watchdog does not
// take the agent's pause after a completion for a stall.
Result<void> refresh_agent_clock(state::AppState& state, std::string_view task_id) {
  // Held to the end of the function, so the session found by id is looked up and stamped under one
  // lock.
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  const auto session_id = pty::find_agent_session_of_task(*manager, task_id);
  // No agent terminal for the task means there is no clock to refresh, which is not an error.
  if (!session_id) return {};
  if (auto session = manager->get_session(*session_id)) {
    const std::int64_t now = pty::unix_seconds_now();
    (*session)->last_output_time()->store(now < 0 ? 0 : now);
  }
  return {};
}

ToolOutcome phase_complete(const platform::AppHandlePtr& app, const json& arguments) {
  PhaseArguments call;
  call.task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  call.phase = KORVANE_TRY(required_integer_arg(arguments, "phase"));
  call.summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  // Anything but an array is ignored, and the event then records an empty list.
  if (const json* artifacts = find_argument(arguments, "artifacts_created"); artifacts && artifacts->is_array())
    call.artifacts = *artifacts;
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, call.task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  // Asked before the sync so that a call that is refused or already answered does not start any
  // git work.
  if (auto early = KORVANE_TRY(phase_gates(task, call))) return tool_text_result(std::move(*early));

  const auto root = KORVANE_TRY(state->current_repo_path());
  const auto synced = stage_pipeline::retry_pending_worktree_sync(root, call.task_id, folder, task, app);
  if (auto refusal = sync_gate_refusal(synced)) {
    // The terminal is told first. If the manager lock is poisoned, that error is returned in place
    // of the refusal.
    KORVANE_TRY(tell_agent(*state, call.task_id, refusal->feedback));
    return fail(std::move(refusal->failure));
  }

  const std::string mode = task_store::read_task_frontmatter(folder);
  // Set inside the update below and read after it, when the second run of the gates found an early
  // answer.
  std::optional<std::string> answer;
  records::StateJson written;
  // The gates are asked again on the state as it is under the lock: the sync
  // ran git without it.
  const bool recorded =
      KORVANE_TRY(task_store::update_state_json_if(folder, [&](records::StateJson& current) -> Result<bool> {
        answer = KORVANE_TRY(phase_gates(current, call));
        // False makes recorded false, and the answer just stored goes back to the agent instead of
        // a completion.
        if (answer) return false;
        const std::string now = now_iso8601();
        current.updated_at = now;
        // The event takes the phase before it is advanced. In autonomous mode at phase 2 it
        // records 2, and then the state moves to 3; the other order would file the completion
        // under the wrong phase.
        current.events.push_back(json{{"artifacts_created", call.artifacts},
                                      {"phase", current.phase},
                                      {"summary", call.summary},
                                      {"timestamp", now},
                                      {"type", "phase_completed"}});
        // In other modes the phase stays as it is here, and the recorded event marks it as
        // completed.
        if (mode == "autonomous") current.phase += 1;
        // Copied because the state reference belongs to the update; the event to the frontend
        // needs the phase and total as written.
        written = current;
        return true;
      }));
  if (!recorded) return tool_text_result(std::move(answer).value_or(""));

  sync::request_task_artifact_commit(*state, call.task_id, "update");
  // The phase sent is the one after the update: completing phase 2 in autonomous mode sends 3,
  // while the reply to the agent names the phase it gave.
  emit_to_frontend(app, "mcp:phase-complete",
                   json{{"artifactsCreated", call.artifacts},
                        {"phase", written.phase},
                        {"summary", call.summary},
                        {"taskId", call.task_id},
                        {"totalPhases", written.total_phases}});
  KORVANE_TRY(refresh_agent_clock(*state, call.task_id));
  return tool_text_result("Phase " + std::to_string(call.phase) + " completed: " + call.summary);
}

}  // namespace

// Registers the amendment tool as well, so one call adds all three phase tools to the table.
void add_phase_tools(ToolTable& table) {
  table["korvane_report_test_results"].handler = report_test_results;
  table["korvane_phase_complete"].handler = phase_complete;
  add_plan_amendment_tool(table);
}

}  // namespace korvane::mcp
