// Decodes the arguments of the closing commands and answers them. The shell
// calls this on a worker thread, so the long bodies (git, teardown) run here.
#include "commands/tasks/closing/closing_commands.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "pipeline/stage_pipeline/closing/cancel_task.h"
#include "commands/tasks/closing/complete_task.h"
#include "pipeline/stage_pipeline/closing/delete_task.h"
#include "commands/tasks/closing/reopen_task.h"
#include "commands/tasks/closing/revert_task.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

using stage_pipeline::cancel_task;
using stage_pipeline::delete_task;

using Text = std::string;
using OptionalText = std::optional<std::string>;

// Maps each closing command to its body: the dispatcher matches the name against this list, run
// decodes the arguments and calls the body, and an answer helper turns the body's result into the
// reply. A name added here also needs a branch in run, because run falls through to success
// without answering when no branch matches.
constexpr std::string_view kClosingCommands[] = {
    "cancel_task", "delete_task",    "revert_task_to_backlog", "complete_task", "mark_pull_request_merged",
    "reopen_task", "get_reopen_plan"};

// Returns an error for arguments that cannot be decoded, and nothing else. Each branch decodes all
// it needs before calling its body, so a bad argument means that no work has begun and no answer
// has been sent.
Result<void> run(const platform::AppHandlePtr& app, state::AppState& state, const codec::CommandArgs& args,
                 const std::string& name, platform::InvokeReply& reply) {
  // Shared by all the commands, so a missing id is reported ahead of any other argument.
  const Text id = KORVANE_TRY(codec::command_arg<Text>(args, "id", name));
  if (name == "cancel_task") {
    // Both are optional: leaving them out reaches cancel_task as empty optionals, not as an error.
    auto reason = KORVANE_TRY(codec::command_arg<OptionalText>(args, "reason", name));
    auto duplicate_of = KORVANE_TRY(codec::command_arg<OptionalText>(args, "duplicateOf", name));
    answer_record(reply, cancel_task(state, id, reason, duplicate_of));
  } else if (name == "delete_task") {
    answer_null(reply, delete_task(app, state, id));
  } else if (name == "revert_task_to_backlog") {
    // Required, unlike the optional texts: a call that does not say whether to delete the branch
    // is rejected before anything is reverted.
    const bool delete_branch = KORVANE_TRY(codec::command_arg<bool>(args, "deleteBranch", name));
    answer_null(reply, revert_task_to_backlog(app, state, id, delete_branch));
  } else if (name == "complete_task") {
    answer_record(reply, complete_task(app, state, id));
  } else if (name == "mark_pull_request_merged") {
    answer_record(reply, mark_pull_request_merged(app, state, id));
  } else if (name == "reopen_task") {
    auto instructions = KORVANE_TRY(codec::command_arg<OptionalText>(args, "instructions", name));
    answer_record(reply, reopen_task(app, state, id, instructions));
  } else if (name == "get_reopen_plan") {
    // The plan is written out by hand because its source is sent as a name, not as the enum-like
    // value itself.
    answer_with(reply, reopen_task_plan(state, id), [](const ReopenPlan& plan) {
      return nlohmann::json{{"branch", plan.branch}, {"source", reopen_source_name(plan.source)}}.dump();
    });
  }
  // Success says that the arguments were decoded; a failure inside a body has already gone out
  // through its answer helper.
  return {};
}

}  // namespace

bool dispatch_closing_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  return dispatch_area_command<state::AppState>(app, request, reply, kClosingCommands, ArgsErrorForm::named,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  // Rejecting decode errors alone keeps it to one
                                                  // answer per call, as the branches reply for
                                                  // themselves.
                                                  if (auto decoded = run(app, state, args, request.command, reply);
                                                      !decoded)
                                                    reject(reply, decoded.error());
                                                });
}

}  // namespace korvane::commands::tasks
