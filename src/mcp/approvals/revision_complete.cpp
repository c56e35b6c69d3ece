// korvane_revision_complete: the agent closes a revision round, recorded by the
// stage pipeline; the window hears that the stage, and perhaps its phase again,
// awaits approval.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/approvals/approval_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/handoff/revision_round.h"
#include "store/state/state.h"

namespace korvane::mcp {

using nlohmann::json;

// Closes a revision round through the stage pipeline and announces the result from the state that
// the pipeline wrote. The stage and phase in the events and the answer come from that written
// state, so they match what was stored and not what the agent believed. No event is sent if
// closing the round fails.
ToolOutcome revision_complete(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto round = KORVANE_TRY(stage_pipeline::complete_revision_round(*state, folder, task_id, summary));
  const records::StateJson& written = round.written;

  emit_to_frontend(app, "korvane:awaiting-approval",
                   json{{"stage", written.stage}, {"summary", summary}, {"taskId", task_id}});
  // A title is present only when the round armed its phase again; the phase event then follows the
  // stage event, so one call can emit two.
  if (round.rearmed_title)
    emit_to_frontend(app, "mcp:phase-awaiting-approval",
                     json{{"phase", written.phase}, {"phaseTitle", *round.rearmed_title}, {"taskId", task_id}});
  return tool_text_result("Revision complete for " + written.stage + ": " + summary + ". Awaiting approval.");
}

}  // namespace korvane::mcp
