// The agents' loop-back: the rules checked on the task as it is before any
// agent is stopped, then the loop-back's road with the calling agent as actor:
// the record, the events, the answer, the stop of the task's agents and the
// implementer's start.
#include "mcp/loop_back/loop_back_tool.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/agent_terminals.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::string_view kTool = "korvane_loop_back_to_implementation";
constexpr std::string_view kTarget = "korvane_lib::mcp::loop_back";

// The answer is given on the loop-back's road, after the front end was told
// and before the task's agents, the caller's own session among them, stop.
Result<void> loop_back(const platform::AppHandlePtr& app, const json& arguments, ToolDone& done) {
  auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto reason = KORVANE_TRY(required_string_arg(arguments, "reason"));
  if (trim_white_space(reason).empty()) return fail("Reason cannot be empty");
  const auto detail = optional_string_arg(arguments, "detail");
  auto state = KORVANE_TRY(tool_app_state(app));

  const auto agent = KORVANE_TRY(find_calling_session_agent(*state, task_id));
  if (!agent) return fail(std::string(kTool) + " must be called by a running stage agent");
  const records::LoopBackActor actor = records::LoopBackAgent{agent->role, agent->session_id};

  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  const std::string from_stage = task.stage;
  // A refusal stops no agent, and a merge failure already sent back is no loop-back at all.
  if (!KORVANE_TRY(stages::loop_back_allowed(task))) {
    done(tool_text_result("Loop-back already recorded for task " + task_id +
                          ": its merge failure was sent back to implementation before. Nothing changed."));
    return {};
  }

  bool answered = false;
  KORVANE_TRY(stages::loop_back_and_restart(
      app, *state,
      {.task_id = task_id,
       .actor = actor,
       .reason = reason,
       .stop = stages::SessionsStop::after_answer,
       .record = [&]() -> Result<std::optional<std::string>> {
         const std::size_t entries_before = task.loop_back_history ? task.loop_back_history->size() : 0;
         KORVANE_TRY(stages::perform_loop_back(folder, task, actor, reason, detail));
         const std::size_t entries_after = task.loop_back_history ? task.loop_back_history->size() : 0;
         if (entries_after == entries_before) return std::nullopt;
         return from_stage;
       },
       .tracked = true,
       .answer =
           [&](std::string_view) {
             answered = true;
             done(tool_text_result("Task " + task_id + " looped back to implementation."));
           },
       .log_target = kTarget,
       .stop_failed_warning = "[korvane_loop_back_to_implementation] failed to stop the task's agent sessions",
       .start_failed_warning = "[korvane_loop_back_to_implementation] failed to auto-start implementer session"}));
  if (!answered) done(tool_text_result("Loop-back already recorded for task " + task_id + ". Nothing changed."));
  return {};
}

void loop_back_to_implementation(WaitingToolCall call, ToolDone done) {
  if (auto looped = loop_back(call.app, call.arguments, done); !looped) done(fail(looped.error()));
}

}  // namespace

void add_loop_back_tool(ToolTable& table) { table[std::string(kTool)].waiting = loop_back_to_implementation; }

}  // namespace korvane::mcp
