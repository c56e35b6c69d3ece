// korvane_request_phase_approval: the implementer offers the current phase for
// the builder's approval, recorded by the stage pipeline and shown in the
// implementation view when it was armed.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/approvals/approval_tools.h"
#include "mcp/manual_tests/manual_tests.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/handoff/phase_approval_request.h"
#include "store/state/state.h"

namespace korvane::mcp {

using nlohmann::json;

// Hands the agent's phase title and number to the stage pipeline, which decides whether a phase is
// armed and words the answer. The front end hears of it only when the pipeline armed one, while
// the agent gets the pipeline's text in both cases.
ToolOutcome request_phase_approval(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  // A missing title is treated as empty text, so the title passed on and emitted is always a
  // string.
  const std::string title = phase_title_without_heading(optional_string_arg(arguments, "phase_title").value_or(""));
  const std::optional<std::int64_t> agent_phase = optional_integer_arg(arguments, "phase");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  auto answer = KORVANE_TRY(stage_pipeline::request_phase_approval(*state, folder, task_id,
                                                                   {.phase_title = title, .agent_phase = agent_phase}));
  // The event carries the phase the pipeline armed, not the number the agent gave, which may be
  // absent.
  if (answer.armed_phase)
    emit_to_frontend(app, "mcp:phase-awaiting-approval",
                     json{{"phase", *answer.armed_phase}, {"phaseTitle", title}, {"taskId", task_id}});
  return tool_text_result(std::move(answer.text));
}

}  // namespace korvane::mcp
