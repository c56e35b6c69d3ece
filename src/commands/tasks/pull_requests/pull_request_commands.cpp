// Decodes the arguments of the pull-request commands and answers them.
#include "commands/tasks/pull_requests/pull_request_commands.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "codec/command_args.h"
#include "codec/json_emit.h"
#include "state/state.h"

namespace korvane::commands::tasks {
namespace {

constexpr std::string_view kPullRequestCommands[] = {"fix_now_integrate", "merge_pull_request",
                                                     "list_pull_request_queue"};

void reject(platform::InvokeReply& reply, const std::string& error) {
  reply(false, codec::to_compact_json(nlohmann::json(error)));
}

void answer_nothing(platform::InvokeReply& reply, const Result<void>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, "null");
}

Result<void> run(const platform::AppHandlePtr& app, state::AppState& state, const codec::CommandArgs& args,
                 const std::string& name, platform::InvokeReply& reply) {
  if (name == "list_pull_request_queue") {
    auto entries = list_pull_request_queue(app, state);
    if (!entries) return fail(entries.error());
    reply(true, serialize_pull_request_queue(*entries));
    return {};
  }
  const auto task_id = KORVANE_TRY(codec::command_arg<std::string>(args, "taskId", name));
  if (name == "fix_now_integrate") {
    auto base = KORVANE_TRY(codec::command_arg<std::optional<std::string>>(args, "baseRefName", name));
    answer_nothing(reply, fix_now_integrate(app, state, task_id, base));
  } else {
    const auto number = KORVANE_TRY(codec::command_arg<std::uint64_t>(args, "number", name));
    answer_nothing(reply, merge_pull_request(app, state, task_id, number));
  }
  return {};
}

}  // namespace

bool dispatch_pull_request_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply) {
  if (std::find(std::begin(kPullRequestCommands), std::end(kPullRequestCommands), request.command) ==
      std::end(kPullRequestCommands)) {
    return false;
  }
  auto state = app->state<state::AppState>();
  if (!state) return false;
  auto args = codec::CommandArgs::parse(request.args_json);
  if (!args) {
    reject(reply, "invalid args for command " + request.command + ": " + args.error().message);
    return true;
  }
  // Nothing thrown inside the bodies may cross into the shell: the call is
  // answered with the failure instead of never.
  try {
    if (auto done = run(app, *state, *args, request.command, reply); !done) reject(reply, done.error());
  } catch (const std::exception& e) {
    reject(reply, std::string("Background task panicked: ") + e.what());
  }
  return true;
}

}  // namespace korvane::commands::tasks
