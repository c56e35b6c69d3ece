// read_task and list_tasks for the front end.
#include "commands/tasks/store/store_commands.h"

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "commands/reply/command_reply.h"
#include "pipeline/stage_pipeline/task_list/task_list.h"
#include "store/state/state.h"
#include "store/task_store/load_task.h"

namespace korvane::commands {
namespace {

// Answers two read-only commands. The dispatcher at the end matches the command name, takes the
// shared AppState from the app and passes it to one of two handlers. A handler resolves what it
// needs step by step, rejects the reply with the first error it meets, and otherwise answers with
// what the task store or the pipeline returned.
void read_task_command(state::AppState& state, const platform::InvokeRequest& request, platform::InvokeReply& reply) {
  auto args = parse_command_args(request, ArgsErrorForm::plain);
  if (!args) return reject(reply, args.error());
  auto id = codec::command_arg<std::string>(*args, "id", request.command);
  if (!id) return reject(reply, id.error());
  answer_record(reply, task_store::read_task(state, *id));
}

void list_tasks_command(state::AppState& state, platform::InvokeReply& reply) {
  auto tasks_dir = state.tasks_dir();
  if (!tasks_dir) return reject(reply, tasks_dir.error());
  answer_with(reply, stage_pipeline::list_tasks(state, *tasks_dir),
              [](const auto& tasks) { return records::serialize_task_list(tasks); });
}

}  // namespace

bool dispatch_store_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply) {
  // The name is tested before the state is fetched, so a foreign command leaves with its reply
  // untouched.
  if (request.command != "read_task" && request.command != "list_tasks") return false;
  auto state = app->state<state::AppState>();
  // A missing AppState also gives false with nothing written to the reply; true means that a
  // handler ran and dealt with the reply, possibly by rejecting it.
  if (!state) return false;
  if (request.command == "read_task") {
    read_task_command(*state, request, reply);
  } else {
    list_tasks_command(*state, reply);
  }
  return true;
}

}  // namespace korvane::commands
