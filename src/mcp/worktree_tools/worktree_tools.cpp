// The two worktree repair reports: each appends one event to state.json under
// the task's lock, then tells the front end.
#include "mcp/worktree_tools/worktree_tools.h"

#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

ToolOutcome merge_conflict_resolved(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    const std::string now = now_iso8601();
    task.updated_at = now;
    task.events.push_back({{"type", "worktree_merge_conflict_acknowledged"},
                           {"timestamp", now},
                           {"summary", summary},
                           {"stage", task.stage}});
    return {};
  }));
  // The same event the release path sends when it blocks; `cleared` lifts the banner.
  emit_to_frontend(app, "korvane:release-blocked", {{"taskId", task_id}, {"cleared", true}, {"summary", summary}});
  return tool_text_result("Merge conflict acknowledged for " + task_id + ": " + summary +
                          ". Release-blocked banner cleared; the next release attempt must still produce a "
                          "worktree_merged event before the task can be marked completed.");
}

ToolOutcome resolve_worktree_drift(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto action = KORVANE_TRY(required_string_arg(arguments, "action"));
  const auto rationale = KORVANE_TRY(required_string_arg(arguments, "rationale"));
  if (action != "sweep" && action != "revert") return fail("action must be 'sweep' or 'revert' (got '" + action + "')");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto written = KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    const std::string now = now_iso8601();
    task.events.push_back({{"type", "worktree_drift_resolved"},
                           {"timestamp", now},
                           {"stage", task.stage},
                           {"phase", task.phase},
                           {"action", action},
                           {"rationale", rationale}});
    task.updated_at = now;
    return {};
  }));
  emit_to_frontend(app, "mcp:worktree-drift-resolved",
                   {{"taskId", task_id}, {"stage", written.stage}, {"action", action}});
  // The stored 0-based phase index, as every phase text of these tools prints it.
  return tool_text_result("Worktree drift resolved via " + action + " for " + written.stage + " (phase " +
                          std::to_string(written.phase) +
                          "). Re-call korvane_request_phase_approval (or korvane_request_review for the "
                          "stage-advance path) to offer the builder a fresh approval.");
}

}  // namespace

void add_worktree_tools(ToolTable& table) {
  table["korvane_merge_conflict_resolved"].handler = merge_conflict_resolved;
  table["korvane_resolve_worktree_drift"].handler = resolve_worktree_drift;
}

}  // namespace korvane::mcp
