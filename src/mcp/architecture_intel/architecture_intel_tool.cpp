// One architecture intel pass: validated before anything is written, rendered
// into the "## Architecture" section through the stage content writer, then
// stored whole under architectureIntel and shown.
#include "mcp/architecture_intel/architecture_intel_tool.h"

#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/architecture_intel/intel_markdown.h"
#include "mcp/content/stage_section_writer.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "pipeline/validators/architecture_intel_rules.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Turns one validated payload into two forms: markdown for the task's architecture section and
// JSON for its stored state. Arguments and payload are checked first, then both forms are built in
// memory, and only then are the application state and folder looked up and written to. The section
// is written before the JSON, and the front end is sent both forms after the two writes have
// succeeded.
constexpr std::string_view kArchitecture = "architecture";

ToolOutcome update_architecture_intel(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto pass = KORVANE_TRY(required_string_arg(arguments, "pass"));
  const auto change_summary = KORVANE_TRY(required_string_arg(arguments, "change_summary"));
  const auto revision = KORVANE_TRY(required_integer_arg(arguments, "revision"));
  const json* given = find_argument(arguments, "payload");
  // An absent payload and one that is not an object get the same answer, and the validator below
  // is thus given objects only.
  if (given == nullptr || !given->is_object())
    return fail("korvane_update_architecture_intel requires a `payload` object matching the pass.");
  if (const auto violations = validators::validate_architecture_intel(pass, *given); !violations.empty())
    return fail(validators::format_taskmd_violations(violations));

  json normalized = *given;
  // Done before the copy is taken, so the stored and emitted intel carries the corrected counts.
  normalize_scorecard_counts(normalized);
  json intel = normalized;
  // The stored copy takes its pass from the checked argument, overwriting one inside the payload.
  // The rendered copy loses the key, so the pass reaches the renderer only as its own parameter.
  intel["pass"] = pass;
  normalized.erase("pass");
  const std::string markdown = render_architecture_intel(pass, normalized);

  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  // A failed section write returns here, leaving the stored intel and its update time as they
  // were.
  KORVANE_TRY(write_stage_section(folder, kArchitecture, markdown, change_summary, revision));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    task.architecture_intel = intel;
    task.updated_at = now_iso8601();
    return {};
  }));
  emit_to_frontend(app, "mcp:stage-content-updated",
                   {{"taskId", task_id},
                    {"stage", kArchitecture},
                    {"content", markdown},
                    {"architectureIntel", intel},
                    {"changeSummary", change_summary},
                    {"revision", revision}});
  return tool_text_result("Architecture intel updated (pass '" + pass + "', revision " + std::to_string(revision) +
                          "): " + change_summary);
}

}  // namespace

void add_architecture_intel_tool(ToolTable& table) {
  table["korvane_update_architecture_intel"].handler = update_architecture_intel;
}

}  // namespace korvane::mcp
