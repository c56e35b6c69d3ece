// korvane_request_phase_approval: the implementer offers the current phase for
// the builder's approval. The phase is always the stored one; the agent's own
// number (counted from 1) only records a drift when it disagrees.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/approvals/approval_tools.h"
#include "mcp/approvals/worktree_keys.h"
#include "mcp/manual_tests/manual_tests.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::string_view kAutonomousRefusal =
    "korvane_request_phase_approval is not callable in autonomous mode \u2014 autonomous tasks advance phases via "
    "korvane_phase_complete without builder approval.";

// The phase as the agent counts it, from 1; events and the front end keep the stored index.
std::string phase_counted_from_one(std::uint32_t stored_phase) {
  return std::to_string(std::uint64_t{stored_phase} + 1);
}

// A refusal, the no-op answer, or nothing when the request may be recorded.
Result<std::optional<std::string>> approval_gates(const records::StateJson& task) {
  if (task.phase >= task.total_phases)
    return fail("All " + std::to_string(task.total_phases) +
                " phase(s) are already approved for this task. Per-phase approval is no longer the right gate. "
                "Call `korvane_request_review` to re-arm the stage-advance gate instead.");
  if (task_store::phase_status_from_events(task.events, task.phase) == records::PhaseStatus::awaiting_approval)
    return "Phase " + phase_counted_from_one(task.phase) + " already awaiting builder approval \u2014 no-op.";
  return std::optional<std::string>{};
}

}  // namespace

ToolOutcome request_phase_approval(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string title = phase_title_without_heading(optional_string_arg(arguments, "phase_title").value_or(""));
  const std::optional<std::int64_t> agent_phase = optional_integer_arg(arguments, "phase");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  if (task_store::read_task_frontmatter(folder) == "autonomous") return fail(std::string(kAutonomousRefusal));

  const records::StateJson seen = KORVANE_TRY(task_store::read_state_json(folder));
  if (auto early = KORVANE_TRY(approval_gates(seen))) return tool_text_result(std::move(*early));
  const auto root = KORVANE_TRY(state->current_repo_path());
  const json snapshot = worktree_snapshot_keys(root, task_id, seen);

  std::optional<std::string> early;
  std::uint32_t phase = 0;
  // The gates are asked again on the state as it is under the lock: the
  // snapshot ran git without it.
  const bool recorded =
      KORVANE_TRY(task_store::update_state_json_if(folder, [&](records::StateJson& task) -> Result<bool> {
        early = KORVANE_TRY(approval_gates(task));
        if (early) return false;
        phase = task.phase;
        const std::string now = now_iso8601();
        // Agents count phases from 1, the stored index from 0.
        if (agent_phase && *agent_phase != static_cast<std::int64_t>(phase) + 1)
          task.events.push_back(json{{"agent_phase", *agent_phase},
                                     {"phase_title", title},
                                     {"server_phase", phase},
                                     {"timestamp", now},
                                     {"type", "phase_drift_detected"}});
        json armed{{"phase", phase}, {"phase_title", title}, {"timestamp", now}, {"type", "phase_awaiting_approval"}};
        armed.update(snapshot);
        task.events.push_back(std::move(armed));
        task.updated_at = now;
        return true;
      }));
  if (!recorded) return tool_text_result(std::move(early).value_or(""));

  emit_to_frontend(app, "mcp:phase-awaiting-approval",
                   json{{"phase", phase}, {"phaseTitle", title}, {"taskId", task_id}});
  return tool_text_result("Phase " + phase_counted_from_one(phase) + " awaiting builder approval.");
}

}  // namespace korvane::mcp
