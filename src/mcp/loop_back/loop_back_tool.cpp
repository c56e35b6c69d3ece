// The agents' loop-back: the rules checked on the task as it is before any
// agent is stopped, the record through the task store's loop-back, the events,
// the answer, then the stop of the task's agents and the implementer's start.
#include "mcp/loop_back/loop_back_tool.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "stage_pipeline/stages/loop_back.h"
#include "frontend_emit/frontend_emit.h"
#include "logging/log.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/agent_terminals.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "state/state.h"
#include "task_store/state_file.h"
#include "telemetry/telemetry.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::string_view kTool = "korvane_loop_back_to_implementation";
constexpr std::string_view kTarget = "korvane_lib::mcp::loop_back";

// What the call decided before it answered: enough to stop and restart after.
struct LoopedBack {
  std::string task_id;
  std::string answer;
  bool changed = false;
};

Result<LoopedBack> loop_back(const platform::AppHandlePtr& app, const json& arguments) {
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
  if (!KORVANE_TRY(stages::loop_back_allowed(task)))
    return LoopedBack{task_id,
                      "Loop-back already recorded for task " + task_id +
                          ": its merge failure was sent back to implementation before. Nothing changed.",
                      false};

  const std::size_t entries_before = task.loop_back_history ? task.loop_back_history->size() : 0;
  KORVANE_TRY(stages::perform_loop_back(folder, task, actor, reason, detail));
  const std::size_t entries_after = task.loop_back_history ? task.loop_back_history->size() : 0;
  if (entries_after == entries_before)
    return LoopedBack{task_id, "Loop-back already recorded for task " + task_id + ". Nothing changed.", false};

  emit_to_frontend(app, "korvane:looped-back",
                   {{"taskId", task_id},
                    {"fromStage", from_stage},
                    {"toStage", stages::kImplementationStage},
                    {"actor", records::serialize_loop_back_actor(actor)},
                    {"reason", reason},
                    {"occurredAt", now_iso8601()}});
  telemetry::track(*state, "task.looped_back",
                   {{"task_id", task_id}, {"from_stage", from_stage}, {"actor_kind", "agent"}});
  return LoopedBack{task_id, "Task " + task_id + " looped back to implementation.", true};
}

// After the answer: the task's agents, the caller's own session among them,
// are stopped, and the implementer is started in their place.
void stop_and_restart(const platform::AppHandlePtr& app, const std::string& task_id) {
  auto state = tool_app_state(app);
  if (!state) return;
  if (auto stopped = (*state)->stop_task_sessions(task_id); !stopped) {
    logging::log_warn(kTarget, "[korvane_loop_back_to_implementation] failed to stop the task's agent sessions",
                      {{"error", stopped.error()}});
    return;
  }
  auto started = agent_sessions::start_stage_agent_core(app, **state, task_id, stages::kImplementationStage,
                                                        std::nullopt, std::nullopt);
  if (!started)
    logging::log_warn(kTarget, "[korvane_loop_back_to_implementation] failed to auto-start implementer session",
                      {{"error", started.error()}});
}

void loop_back_to_implementation(WaitingToolCall call, ToolDone done) {
  auto looped = loop_back(call.app, call.arguments);
  if (!looped) return done(fail(looped.error()));
  done(tool_text_result(looped->answer));
  if (looped->changed) stop_and_restart(call.app, looped->task_id);
}

}  // namespace

void add_loop_back_tool(ToolTable& table) { table[std::string(kTool)].waiting = loop_back_to_implementation; }

}  // namespace korvane::mcp
