// Decodes the arguments of the pull-request commands and answers them.
#include "commands/tasks/pull_requests/pull_request_commands.h"

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

// Routes the three pull-request commands to their bodies. dispatch_area_command gets this table of
// names along with the callback, and run picks the body by name, decodes its arguments and answers
// through reply.
constexpr std::string_view kPullRequestCommands[] = {"fix_now_integrate", "merge_pull_request",
                                                     "list_pull_request_queue"};

// An error returned from here has not been answered yet; answer_guarded in the caller deals with
// it.
Result<void> run(const platform::AppHandlePtr& app, state::AppState& state, const codec::CommandArgs& args,
                 const std::string& name, platform::InvokeReply& reply) {
  // Handled before "taskId" is decoded, because the queue covers the whole project and takes no
  // task.
  if (name == "list_pull_request_queue") {
    auto entries = list_pull_request_queue(app, state);
    if (!entries) return fail(entries.error());
    reply(true, serialize_pull_request_queue(*entries));
    return {};
  }
  const auto task_id = KORVANE_TRY(codec::command_arg<std::string>(args, "taskId", name));
  if (name == "fix_now_integrate") {
    // Decoded as an optional, unlike "taskId" and "number", so fix_now_integrate can be called
    // without a base name.
    auto base = KORVANE_TRY(codec::command_arg<std::optional<std::string>>(args, "baseRefName", name));
    answer_null(reply, fix_now_integrate(app, state, task_id, base));
  } else {
    // This branch takes whatever name is left, so a command added to kPullRequestCommands needs
    // its own branch above or it would run as a merge.
    const auto number = KORVANE_TRY(codec::command_arg<std::uint64_t>(args, "number", name));
    answer_null(reply, merge_pull_request(app, state, task_id, number));
  }
  return {};
}

}  // namespace

bool dispatch_pull_request_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply) {
  return dispatch_area_command<state::AppState>(
      app, request, reply, kPullRequestCommands, ArgsErrorForm::named,
      [&](state::AppState& state, const codec::CommandArgs& args) {
        // Nothing thrown inside the bodies may cross into the shell: the call is
        // answered with the failure instead of never.
        answer_guarded(reply, [&] { return run(app, state, args, request.command, reply); });
      });
}

}  // namespace korvane::commands::tasks
