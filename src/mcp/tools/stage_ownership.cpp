// The stage is compared under the task files' lock and the refusal event
// written in the same read-modify-write, so a concurrent writer's change is
// never lost; a session on the task's stage writes nothing.
#include "mcp/tools/stage_ownership.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::mcp {
namespace {

// Compares the stage a session is bound to with the stage stored in the task's state.json and
// refuses the tool call when they differ. The comparison and the appended event share one
// callback, whose boolean result tells both the store and this guard whether there was a refusal.
// The commit request, the frontend event and the error text follow only once that update has
// succeeded, so a failed update returns its own error instead.
nlohmann::json stage_or_null(const std::optional<std::string>& stage) {
  return stage ? nlohmann::json(*stage) : nlohmann::json(nullptr);
}

std::string violation_text(const std::optional<std::string>& stage, std::string_view current, std::string_view tool) {
  return "Stage-ownership violation: this session is bound to stage '" + stage.value_or("(none)") +
         "' but the task is now on stage '" + std::string(current) + "'. The handoff has moved on; the '" +
         std::string(tool) + "' call was rejected and recorded.";
}

}  // namespace

Result<void> check_stage_ownership(const platform::AppHandlePtr& app, std::string_view tool,
                                   const nlohmann::json& arguments, const std::optional<std::string>& stage) {
  const auto task_id = optional_string_arg(arguments, "task_id");
  if (!task_id) return {};
  auto state = app->state<state::AppState>();
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, *task_id));
  // Placed after the folder lookup, so a bad task id is reported even for an unknown stage word. A
  // session without a stage goes on to the comparison.
  if (stage && task_store::stage_index(*stage) < 0) return {};

  std::string current;
  const bool refused =
      KORVANE_TRY(task_store::update_state_json_if(folder, [&](records::StateJson& task) -> Result<bool> {
        // Copied out because the error text and the frontend event are built after the callback,
        // and must name the stage that was actually compared.
        current = task.stage;
        // An absent stage matches nothing, so such a session is refused whatever stage the task is
        // on.
        if (stage && *stage == task.stage) return false;
        task.events.push_back(nlohmann::json{{"type", "cross_stage_tool_rejected"},
                                             {"timestamp", now_iso8601()},
                                             {"tool", std::string(tool)},
                                             {"caller_stage", stage_or_null(stage)},
                                             {"current_stage", task.stage}});
        return true;
      }));
  if (!refused) return {};

  std::string text = violation_text(stage, current, tool);
  sync::request_task_artifact_commit(*state, *task_id, "update");
  emit_to_frontend(app, "korvane:cross-stage-tool-rejected",
                   nlohmann::json{{"taskId", *task_id},
                                  {"tool", std::string(tool)},
                                  {"callerStage", stage_or_null(stage)},
                                  {"currentStage", current}});
  return fail(std::move(text));
}

}  // namespace korvane::mcp
