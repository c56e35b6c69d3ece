// korvane_log_decision and korvane_add_discussion: durable notes of an agent
// beside the stage documents, in the task's event log and its actions.json.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/codec/record.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "records/actions/discussion.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Records an agent's decisions and discussion notes. A decision's phase is checked twice:
// decision_phase judges the number alone before any state is looked up, and check_phase_against
// compares it with the task's record inside the update. The decision then goes into the task's
// events and out to the frontend, while a discussion note is handed to append_discussion and its
// result returned as JSON.
constexpr std::int64_t kLargestPhase = 4294967295;

// The agent's 1-based phase when it gave one that can be a phase number.
Result<std::optional<std::int64_t>> decision_phase(const json& arguments) {
  const auto phase = optional_integer_arg(arguments, "phase");
  if (!phase) return std::optional<std::int64_t>{};
  // Zero passes this test and is refused later by check_phase_against with a message of its own;
  // -1 fails here.
  if (*phase < 0)
    return fail(
        "Invalid phase: phase numbers are 1-indexed and cannot be negative. Pass the current 1-indexed phase or "
        "omit the parameter.");
  if (*phase > kLargestPhase) return fail("Invalid phase: value out of range for a phase number.");
  return phase;
}

// Called from within the update, so the limit comes from the same record the event is added to.
// With total_phases 3, phase 3 passes and 4 fails; with total_phases 0, phase 4 passes.
Result<void> check_phase_against(const records::StateJson& task, std::int64_t phase) {
  if (phase == 0)
    return fail(
        "Invalid phase: phase numbers are 1-indexed, received 0. Pass the current 1-indexed phase or omit the "
        "parameter.");
  // A plan without phases yet accepts any phase.
  if (task.total_phases > 0 && phase > task.total_phases)
    return fail("Invalid phase: " + std::to_string(phase) + " exceeds total_phases (" +
                std::to_string(task.total_phases) + "). Pass the current 1-indexed phase or omit the parameter.");
  return {};
}

ToolOutcome log_decision(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto decision = KORVANE_TRY(required_string_arg(arguments, "decision"));
  const auto rationale = KORVANE_TRY(required_string_arg(arguments, "rationale"));
  json alternatives = json::array();
  // Anything but an array is dropped without an error, and the event then carries an empty list,
  // so its key is present either way.
  if (const json* given = find_argument(arguments, "alternatives_considered"); given && given->is_array())
    alternatives = *given;
  const auto phase = KORVANE_TRY(decision_phase(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    // Checked before the record is changed, so a refused phase adds no event and leaves updated_at
    // alone.
    if (phase) KORVANE_TRY(check_phase_against(task, *phase));
    const std::string now = now_iso8601();
    json event{{"alternatives_considered", alternatives},
               {"decision", decision},
               {"rationale", rationale},
               {"timestamp", now},
               {"type", "decision"}};
    // Without a phase the key is left out rather than set to null.
    if (phase) event["phase"] = *phase;
    task.updated_at = now;
    task.events.push_back(std::move(event));
    return {};
  }));
  // The same decision as in the event, but with camelCase keys, the task's id added and no
  // timestamp. A field added to one has to be added to the other by hand.
  json payload{
      {"alternativesConsidered", alternatives}, {"decision", decision}, {"rationale", rationale}, {"taskId", task_id}};
  if (phase) payload["phase"] = *phase;
  // Reached only when the update succeeded, so a decision refused for its phase is never
  // announced.
  emit_to_frontend(app, "mcp:decision", std::move(payload));
  return tool_text_result("Decision logged: " + decision);
}

// The author is fixed here and cannot be chosen by the caller. Unlike log_decision, this neither
// adds to the task's events itself nor emits to the frontend.
ToolOutcome add_discussion(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  // A note that names no document is filed under "task.md".
  const std::string artifact_path = optional_string_arg(arguments, "artifact_path").value_or("task.md");
  const auto section_id = KORVANE_TRY(required_string_arg(arguments, "section_id"));
  const auto body = KORVANE_TRY(required_string_arg(arguments, "body"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto note = KORVANE_TRY(stage_pipeline::append_discussion(
      folder, stage_pipeline::NewDiscussion{.task_id = task_id,
                                            .artifact_path = artifact_path,
                                            .section_id = section_id,
                                            .parent_id = optional_string_arg(arguments, "parent_id"),
                                            .author_id = "local_agent",
                                            .author_name = "korvane",
                                            .body = body}));
  // The reply is the record append_discussion gave back, not an echo of the arguments.
  return tool_text_result(codec::to_pretty(note));
}

}  // namespace

void add_decision_tools(ToolTable& table) {
  table["korvane_log_decision"].handler = log_decision;
  table["korvane_add_discussion"].handler = add_discussion;
}

}  // namespace korvane::mcp
