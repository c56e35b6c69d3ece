// korvane_amend_phase_plan: the builder asked for a change of plan, and the
// agent adds, replaces or removes one phase with the builder's words beside it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "pipeline/stage_pipeline/handoff/phase_plan_amendment.h"
#include "mcp/phases/phase_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Turns the arguments into a checked PlanAmendment, applies it to the plan in the task's folder,
// and then tells the frontend and the agent the result. Checking is finished before the
// application state or the folder is touched, so a malformed call changes nothing. The frontend
// event is built from what the applied amendment returned, together with the scope revision read
// from the task's state afterwards. It is therefore sent only when the amendment succeeded.
Result<stage_pipeline::PlanAmendment> amendment_arguments(const json& arguments) {
  stage_pipeline::PlanAmendment amendment;
  const auto operation = KORVANE_TRY(required_string_arg(arguments, "operation"));
  const auto known = stage_pipeline::plan_operation_from(operation);
  if (!known) return fail("Invalid operation '" + operation + "': must be one of 'add', 'replace', 'remove'");
  amendment.operation = *known;
  const auto number = KORVANE_TRY(required_integer_arg(arguments, "phase_number"));
  if (number < 1) return fail("Invalid phase_number: must be >= 1 (phase numbers are 1-indexed).");
  // Both bounds are tested on the 64-bit value before the cast below: 4294967296 would otherwise
  // wrap to 0, which is no phase number.
  if (number > UINT32_MAX) return fail("Invalid phase_number: value out of range for a phase number.");
  amendment.phase_number = static_cast<std::uint32_t>(number);
  // May be absent here for any operation; it is handed on as none, and no rule about when it is
  // needed is applied at this point.
  amendment.phase_content = optional_string_arg(arguments, "phase_content");
  amendment.rationale = KORVANE_TRY(required_string_arg(arguments, "rationale"));
  amendment.builder_request_quote = KORVANE_TRY(required_string_arg(arguments, "builder_request_quote"));
  amendment.phase_outcome = optional_string_arg(arguments, "phase_outcome");
  return amendment;
}

// The revision of the scope as the live view last saw it: the newest scope update's.
json scope_revision(const std::filesystem::path& folder) {
  auto state = task_store::read_state_json(folder);
  // An unreadable state gives revision 0 instead of a failure, since the amendment has already
  // been applied when this is asked.
  if (!state) return 0;
  // Events are appended at the end, so walking backwards meets the newest first.
  for (auto event = state->events.rbegin(); event != state->events.rend(); ++event) {
    // The object test has to come first, because value() throws on anything but an object. A
    // missing type reads as null and does not match.
    if (!event->is_object() || event->value("type", json()) != "scope_update") continue;
    // A scope update without an integer revision is passed over for an older one: with revisions
    // 1, 2 and then the text "3", the result is 2.
    if (auto revision = event->find("revision"); revision != event->end() && revision->is_number_integer())
      return *revision;
  }
  return 0;
}

ToolOutcome amend_phase_plan(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto amendment = KORVANE_TRY(amendment_arguments(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  // Runs under the git time limits of the application's services; on failure the call ends here
  // and no event goes out.
  const auto amended =
      KORVANE_TRY(stage_pipeline::apply_phase_plan_amendment(folder, amendment, state->services()->git_time_limits));
  const std::string operation(stage_pipeline::plan_operation_name(amendment.operation));
  const std::string summary =
      "Phase plan amended (" + operation + " phase " + std::to_string(amendment.phase_number) + ")";
  // The new body rides along, so the live scope view shows the amended plan
  // instead of going blank.
  emit_to_frontend(app, "mcp:scope-updated",
                   json{{"builderRequestQuote", amendment.builder_request_quote},
                        {"changeSummary", summary},
                        {"content", amended.body},
                        {"newTotalPhases", amended.total_phases},
                        {"operation", operation},
                        {"phaseNumber", amendment.phase_number},
                        {"rationale", amendment.rationale},
                        {"revision", scope_revision(folder)},
                        {"taskId", task_id}});
  return tool_text_result(summary + "; total_phases now " + std::to_string(amended.total_phases) + ".");
}

}  // namespace

// Separate from add_phase_tools, which calls it, so that amend_phase_plan can stay local to this
// source file.
void add_plan_amendment_tool(ToolTable& table) { table["korvane_amend_phase_plan"].handler = amend_phase_plan; }

}  // namespace korvane::mcp
