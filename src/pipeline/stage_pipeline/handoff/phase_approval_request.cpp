// The gates of a phase approval request and the events that arm it.
#include "pipeline/stage_pipeline/handoff/phase_approval_request.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "pipeline/stage_pipeline/handoff/worktree_keys.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_pipeline {
namespace {

using nlohmann::json;

// Records in the task's state that the current phase waits for the builder. A request passes the
// autonomous check, then the gates on an unlocked read, then has git take a worktree snapshot, and
// meets the gates once more inside the state update that appends the events. The phase index comes
// from the stored state; the agent's number can add a drift event but does not choose the phase.
constexpr std::string_view kAutonomousRefusal =
    "korvane_request_phase_approval is not callable in autonomous mode \u2014 autonomous tasks advance phases via "
    "korvane_phase_complete without builder approval.";

// The phase as the agent counts it, from 1; events and the front end keep the stored index.
std::string phase_counted_from_one(std::uint32_t stored_phase) {
  // Widened before the addition, so the largest stored index, 4294967295, gives 4294967296 instead
  // of wrapping to 0.
  return std::to_string(std::uint64_t{stored_phase} + 1);
}

// A refusal, the no-op answer, or nothing when the request may be recorded.
Result<std::optional<std::string>> approval_gates(const records::StateJson& task) {
  // The index counts from 0: with 3 phases, 0 to 2 are open and 3 means all approved. A plan of 0
  // phases is refused here too.
  if (task.phase >= task.total_phases)
    return fail("All " + std::to_string(task.total_phases) +
                " phase(s) are already approved for this task. Per-phase approval is no longer the right gate. "
                "Call `korvane_request_review` to re-arm the stage-advance gate instead.");
  if (task_store::phase_status_from_events(task.events, task.phase) == records::PhaseStatus::awaiting_approval)
    return "Phase " + phase_counted_from_one(task.phase) + " already awaiting builder approval \u2014 no-op.";
  return std::optional<std::string>{};
}

}  // namespace

Result<PhaseApprovalAnswer> request_phase_approval(state::AppState& state, const std::filesystem::path& task_folder,
                                                   std::string_view task_id, const PhaseApprovalRequest& request) {
  if (task_store::read_task_frontmatter(task_folder) == "autonomous") return fail(std::string(kAutonomousRefusal));

  const records::StateJson seen = KORVANE_TRY(task_store::read_state_json(task_folder));
  // This first pass lets a refused or repeated request leave before the snapshot is taken.
  if (auto early = KORVANE_TRY(approval_gates(seen))) return PhaseApprovalAnswer{.text = std::move(*early)};
  const auto root = KORVANE_TRY(state.current_repo_path());
  const json snapshot = worktree_snapshot_keys(root, task_id, seen, state.services()->git_time_limits);

  // Carries the no-op text out of the lambda, whose own answer is just whether it recorded.
  std::optional<std::string> early;
  std::uint32_t phase = 0;
  const bool recorded =
      KORVANE_TRY(task_store::update_state_json_if(task_folder, [&](records::StateJson& task) -> Result<bool> {
        early = KORVANE_TRY(approval_gates(task));
        if (early) return false;
        // Taken from the state under the lock, not from `seen`, which may be older by now.
        phase = task.phase;
        // One time serves both events and updated_at. An agent saying 3 while index 1 is stored
        // adds a drift event, since 3 is not 1 + 1, and index 1 is armed all the same.
        const std::string now = now_iso8601();
        // Agents count phases from 1, the stored index from 0.
        if (request.agent_phase && *request.agent_phase != static_cast<std::int64_t>(phase) + 1)
          task.events.push_back(json{{"agent_phase", *request.agent_phase},
                                     {"phase_title", request.phase_title},
                                     {"server_phase", phase},
                                     {"timestamp", now},
                                     {"type", "phase_drift_detected"}});
        json armed{{"phase", phase},
                   {"phase_title", request.phase_title},
                   {"timestamp", now},
                   {"type", "phase_awaiting_approval"}};
        // The snapshot's keys join the event's own; for an equal key the snapshot's value wins.
        armed.update(snapshot);
        task.events.push_back(std::move(armed));
        task.updated_at = now;
        return true;
      }));
  if (!recorded) return PhaseApprovalAnswer{.text = std::move(early).value_or("")};
  return PhaseApprovalAnswer{.armed_phase = phase,
                             .text = "Phase " + phase_counted_from_one(phase) + " awaiting builder approval."};
}

}  // namespace korvane::stage_pipeline
