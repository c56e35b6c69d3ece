// update_stage, loop_back_to_implementation, approve_stage, approve_scope and request_changes.
#include "commands/tasks/stages/stage_commands/stage_commands.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/record.h"
#include "commands/reply/command_reply.h"
#include "pipeline/stage_pipeline/stages/change_requests.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/stage_pipeline/stages/stage_advance.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "agents/pty/session_input.h"
#include "records/task_id/task_id.h"
#include "store/task_store/task_event_queries.h"
#include "pipeline/stage_pipeline/approval/approve_stage.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/activation_milestones.h"
#include "services/telemetry/telemetry.h"

namespace korvane::stages {
namespace {

// A null app and an app without a registered state end in the same error. The caller holds the
// returned shared_ptr, which keeps the state alive for the whole command.
Result<std::shared_ptr<state::AppState>> app_state_of(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail("Application state is not available");
  return state;
}

// True for "" and for text made up only of white space, such as " \n".
bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Each command answers the task as load_task reads it afterwards: a task it
// cannot read is refused before the command writes anything, or the refusal
// would come after the change and a retry would make the change again.
Result<void> answerable_task(const std::filesystem::path& folder) {
  (void)KORVANE_TRY(task_store::load_task(folder));
  // The loaded task is dropped here: each command loads it again at its end, so that the answer
  // shows the command's own changes.
  return {};
}

}  // namespace

Result<records::TaskDetail> update_stage(const platform::AppHandlePtr& app, std::string_view id,
                                         std::string_view stage) {
  auto state = KORVANE_TRY(app_state_of(app));
  // The id is checked before it is put in the breadcrumb or used to find a folder.
  KORVANE_TRY(validate_task_id(id));
  // Recorded before the folder is looked up, so a move that is refused later still leaves its
  // breadcrumb.
  telemetry::add_breadcrumb("stage", "update_stage: " + std::string(id) + " -> " + std::string(stage));
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(*state, id));
  KORVANE_TRY(answerable_task(folder));
  auto task_state = KORVANE_TRY(task_store::read_state_json(folder));
  auto root = KORVANE_TRY(state->current_repo_path());
  auto advance = KORVANE_TRY(complete_stage_and_advance(root, folder, task_state, id, stage, app));
  // Reached only after the advance succeeded. Both stages come from its result, as the stage
  // argument names just one end of the move.
  telemetry::plg_record_activation(*state, advance.from_stage, advance.to_stage, id);
  return task_store::load_task(folder);
}

Result<records::TaskDetail> loop_back_to_implementation(const platform::AppHandlePtr& app, std::string_view id,
                                                        std::string_view reason,
                                                        const std::optional<std::string>& detail) {
  auto state = KORVANE_TRY(app_state_of(app));
  KORVANE_TRY(validate_task_id(id));
  // Refused before the folder is looked up, so a blank reason stops no session and writes nothing.
  if (is_blank(reason)) return fail("Reason cannot be empty");
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(*state, id));
  KORVANE_TRY(answerable_task(folder));
  auto task_state = KORVANE_TRY(task_store::read_state_json(folder));
  // A task at "release" whose merge failure has already been recorded as a loop back is answered
  // as it stands: no session is stopped, no second loop back is recorded and no implementer is
  // started. At any other stage the recorded failure does not count, and the loop back goes ahead.
  if (task_state.stage == "release" && release::merge_failure_loop_back_recorded(task_state))
    return task_store::load_task(folder);
  KORVANE_TRY(loop_back_and_restart(
      app, *state,
      {.task_id = id,
       .reason = reason,
       .stop = SessionsStop::before_record,
       .record = [&]() -> Result<std::optional<std::string>> {
         // Read again because sessions are stopped before this callback runs, and the state file
         // may have changed since the read above. The loop back is then recorded on the current
         // state and not on the older copy.
         task_state = KORVANE_TRY(task_store::read_state_json(folder));
         // Copied before perform_loop_back is given task_state, so the callback reports the stage
         // the task left: a task sent back from "release" returns "release".
         std::string from_stage = task_state.stage;
         KORVANE_TRY(perform_loop_back(folder, task_state, records::LoopBackUser{}, reason, detail));
         return from_stage;
       },
       .tracked = true,
       .log_target = "korvane_lib::commands::tasks",
       .start_failed_warning = "[loop_back_to_implementation] failed to auto-start implementer session"}));
  return task_store::load_task(folder);
}

Result<records::TaskDetail> approve_stage(const platform::AppHandlePtr& app, std::string_view id,
                                          std::string_view stage) {
  auto state = KORVANE_TRY(app_state_of(app));
  KORVANE_TRY(validate_task_id(id));
  // Only a failure matters here; the directory itself is not used. Its error comes ahead of those
  // of the project root and the task folder.
  KORVANE_TRY(state->tasks_dir());
  auto root = KORVANE_TRY(state->current_repo_path());
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(*state, id));
  KORVANE_TRY(answerable_task(folder));
  auto task_state = KORVANE_TRY(task_store::read_state_json(folder));
  // The pipeline's function of the same name does the work; the qualifier is what tells it from
  // the command being defined here.
  KORVANE_TRY(stage_pipeline::approve_stage(app, *state, root, folder, task_state, id, stage));
  return task_store::load_task(folder);
}

Result<records::TaskDetail> request_changes(const platform::AppHandlePtr& app, std::string_view id,
                                            std::string_view feedback) {
  auto state = KORVANE_TRY(app_state_of(app));
  KORVANE_TRY(validate_task_id(id));
  if (is_blank(feedback)) return fail("Feedback cannot be empty");
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(*state, id));
  KORVANE_TRY(answerable_task(folder));
  // The feedback is typed into the task's session before it is recorded, so if it cannot be
  // delivered, no change request is written, emitted or tracked.
  KORVANE_TRY(pty::type_into_task_session(*state, id, feedback, std::nullopt, "Failed to write feedback to PTY: "));
  // Read only after the typing, so that the request is recorded on the state as it is now.
  auto task_state = KORVANE_TRY(task_store::read_state_json(folder));
  KORVANE_TRY(record_changes_requested(folder, task_state, feedback));
  // Sent once the record is written, so a listener that reloads the task finds the request there.
  // The front end gets the feedback text; the telemetry event below carries only the task id and
  // the stage.
  emit_to_frontend(app, "korvane:changes-requested",
                   {{"taskId", id}, {"stage", task_state.stage}, {"feedback", feedback}});
  telemetry::track(*state, "review.changes_requested", {{"task_id", id}, {"stage", task_state.stage}});
  return task_store::load_task(folder);
}

namespace {

// Decodes the id, which all five commands take, then the arguments particular to the command. It
// relies on dispatch_stage_command having let through only known names.
Result<records::TaskDetail> run_stage_command(const platform::AppHandlePtr& app,
                                              const platform::InvokeRequest& request) {
  auto args = KORVANE_TRY(commands::parse_command_args(request, commands::ArgsErrorForm::plain));
  const std::string& name = request.command;
  auto id = KORVANE_TRY(codec::command_arg<std::string>(args, "id", name));
  // Needs no "stage" argument: it is approve_stage with the stage fixed to "scope".
  if (name == "approve_scope") return approve_stage(app, id, "scope");
  if (name == "update_stage" || name == "approve_stage") {
    auto stage = KORVANE_TRY(codec::command_arg<std::string>(args, "stage", name));
    return name == "update_stage" ? update_stage(app, id, stage) : approve_stage(app, id, stage);
  }
  if (name == "loop_back_to_implementation") {
    auto reason = KORVANE_TRY(codec::command_arg<std::string>(args, "reason", name));
    // Optional, unlike the reason: without it the loop back is recorded with no detail.
    auto detail = KORVANE_TRY(codec::command_arg<std::optional<std::string>>(args, "detail", name));
    return loop_back_to_implementation(app, id, reason, detail);
  }
  // Only request_changes is left at this point, so the name is not tested.
  auto feedback = KORVANE_TRY(codec::command_arg<std::string>(args, "feedback", name));
  return request_changes(app, id, feedback);
}

}  // namespace

bool dispatch_stage_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply) {
  const std::string& name = request.command;
  // Keep this list in step with run_stage_command: a name added only here would be handled as
  // request_changes and asked for "feedback". For a name not listed, false is returned with the
  // reply unused, leaving the caller free to try elsewhere.
  if (name != "update_stage" && name != "approve_stage" && name != "approve_scope" &&
      name != "loop_back_to_implementation" && name != "request_changes")
    return false;
  // Takes the whole result, task or error, so a failure is answered too and the function still
  // returns true.
  commands::answer_record(reply, run_stage_command(app, request));
  return true;
}

}  // namespace korvane::stages
