// Decodes the arguments of the closing commands and answers them. The shell
// calls this on a worker thread, so the long bodies (git, teardown) run here.
#include "commands/tasks/closing/closing_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "codec/command_args.h"
#include "codec/json_emit.h"
#include "commands/tasks/closing/cancel_task.h"
#include "commands/tasks/closing/complete_task.h"
#include "commands/tasks/closing/delete_task.h"
#include "commands/tasks/closing/reopen_task.h"
#include "commands/tasks/closing/revert_task.h"
#include "state/state.h"

namespace korvane::commands::tasks {
namespace {

using Text = std::string;
using OptionalText = std::optional<std::string>;

constexpr std::string_view kClosingCommands[] = {"cancel_task",   "delete_task",
                                                 "revert_task_to_backlog", "complete_task",
                                                 "mark_pull_request_merged", "reopen_task"};

void reject(platform::InvokeReply& reply, const std::string& error) {
  reply(false, codec::to_compact_json(nlohmann::json(error)));
}

void answer_task(platform::InvokeReply& reply, const Result<records::TaskDetail>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  std::string text;
  records::serialize_task_view(text, *outcome);
  reply(true, std::move(text));
}

void answer_nothing(platform::InvokeReply& reply, const Result<void>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, "null");
}

Result<void> run(const platform::AppHandlePtr& app, state::AppState& state, const codec::CommandArgs& args,
                 const std::string& name, platform::InvokeReply& reply) {
  const Text id = KORVANE_TRY(codec::command_arg<Text>(args, "id", name));
  if (name == "cancel_task") {
    auto reason = KORVANE_TRY(codec::command_arg<OptionalText>(args, "reason", name));
    auto duplicate_of = KORVANE_TRY(codec::command_arg<OptionalText>(args, "duplicateOf", name));
    answer_task(reply, cancel_task(state, id, reason, duplicate_of));
  } else if (name == "delete_task") {
    answer_nothing(reply, delete_task(app, state, id));
  } else if (name == "revert_task_to_backlog") {
    const bool delete_branch = KORVANE_TRY(codec::command_arg<bool>(args, "deleteBranch", name));
    answer_nothing(reply, revert_task_to_backlog(app, state, id, delete_branch));
  } else if (name == "complete_task") {
    answer_task(reply, complete_task(app, state, id));
  } else if (name == "mark_pull_request_merged") {
    answer_task(reply, mark_pull_request_merged(app, state, id));
  } else if (name == "reopen_task") {
    auto instructions = KORVANE_TRY(codec::command_arg<OptionalText>(args, "instructions", name));
    answer_task(reply, reopen_task(app, state, id, instructions));
  }
  return {};
}

}  // namespace

bool dispatch_closing_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  if (std::find(std::begin(kClosingCommands), std::end(kClosingCommands), request.command) ==
      std::end(kClosingCommands)) {
    return false;
  }
  auto state = app->state<state::AppState>();
  if (!state) return false;
  auto args = codec::CommandArgs::parse(request.args_json);
  if (!args) {
    reject(reply, "invalid args for command " + request.command + ": " + args.error().message);
    return true;
  }
  if (auto decoded = run(app, *state, *args, request.command, reply); !decoded) reject(reply, decoded.error());
  return true;
}

}  // namespace korvane::commands::tasks
