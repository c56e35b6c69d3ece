// Decoding the arguments of the task-creation commands and answering them.
#include "commands/tasks/creation/creation_commands.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "commands/tasks/creation/create_task.h"
#include "commands/tasks/creation/followup_task.h"
#include "commands/tasks/creation/import_external.h"
#include "store/task_store/linked_issues.h"
#include "commands/tasks/creation/story_brief.h"
#include "store/state/state.h"

namespace korvane::creation {
namespace {

using Answer = std::function<void(platform::InvokeReply&)>;

using commands::answer_null;
using commands::answer_record;
using commands::reject;

// Every argument of these commands is looked up through this one wrapper. The request builders
// pass the command's name along, so each lookup knows which command it serves.
template <class T>
Result<T> arg(const codec::CommandArgs& args, std::string_view key, std::string_view command) {
  return codec::command_arg<T>(args, key, command);
}

// KORVANE_TRY leaves the function with the first lookup that fails. A braced list is evaluated
// from top to bottom, so with both title and taskType faulty the caller hears about title.
// Designated initializers must follow the order of the struct's fields, so reordering
// CreateTaskRequest also changes which error is reported first.
Result<CreateTaskRequest> create_task_request(const codec::CommandArgs& a, std::string_view c) {
  using Text = std::optional<std::string>;
  return CreateTaskRequest{.title = KORVANE_TRY(arg<std::string>(a, "title", c)),
                           .task_type = KORVANE_TRY(arg<Text>(a, "taskType", c)),
                           .priority = KORVANE_TRY(arg<Text>(a, "priority", c)),
                           .source = KORVANE_TRY(arg<Text>(a, "source", c)),
                           .source_system = KORVANE_TRY(arg<Text>(a, "sourceSystem", c)),
                           .source_id = KORVANE_TRY(arg<Text>(a, "sourceId", c)),
                           .source_url = KORVANE_TRY(arg<Text>(a, "sourceUrl", c)),
                           .initial_context = KORVANE_TRY(arg<Text>(a, "initialContext", c)),
                           .images = KORVANE_TRY(arg<std::optional<std::vector<std::string>>>(a, "images", c)),
                           .base_branch_override = KORVANE_TRY(arg<Text>(a, "baseBranchOverride", c))};
}

// Here sourceSystem and sourceId are read as plain strings, while create_task reads the same two
// keys as optional ones: an import cannot be built without them.
Result<ImportExternalRequest> import_request(const codec::CommandArgs& a, std::string_view c) {
  using Text = std::optional<std::string>;
  return ImportExternalRequest{.source_system = KORVANE_TRY(arg<std::string>(a, "sourceSystem", c)),
                               .source_id = KORVANE_TRY(arg<std::string>(a, "sourceId", c)),
                               .source_url = KORVANE_TRY(arg<Text>(a, "sourceUrl", c)),
                               .external_title = KORVANE_TRY(arg<Text>(a, "externalTitle", c)),
                               .task_type = KORVANE_TRY(arg<Text>(a, "taskType", c)),
                               .base_branch_override = KORVANE_TRY(arg<Text>(a, "baseBranchOverride", c))};
}

// There is no taskType key here, because create_followup_task takes the type from the parent's
// front matter.
Result<FollowupTaskRequest> followup_request(const codec::CommandArgs& a, std::string_view c) {
  using Text = std::optional<std::string>;
  return FollowupTaskRequest{.parent_task_id = KORVANE_TRY(arg<std::string>(a, "parentTaskId", c)),
                             .title = KORVANE_TRY(arg<std::string>(a, "title", c)),
                             .initial_context = KORVANE_TRY(arg<Text>(a, "initialContext", c)),
                             .priority = KORVANE_TRY(arg<Text>(a, "priority", c))};
}

// The key "issueId" fills the field id. The plain key "id" of the same call is a different value,
// which answer_for reads separately and hands to link_issue on its own.
Result<records::LinkedIssue> linked_issue_request(const codec::CommandArgs& a, std::string_view c) {
  using Text = std::optional<std::string>;
  return records::LinkedIssue{.system = KORVANE_TRY(arg<std::string>(a, "system", c)),
                              .id = KORVANE_TRY(arg<std::string>(a, "issueId", c)),
                              .url = KORVANE_TRY(arg<Text>(a, "url", c)),
                              .title = KORVANE_TRY(arg<Text>(a, "title", c))};
}

// The answer of one known command; none for a name that is not ours.
std::optional<Answer> answer_for(const platform::AppHandlePtr& app, const std::shared_ptr<state::AppState>& state,
                                 const std::string& name, const codec::CommandArgs& args) {
  // The arguments are decoded in the capture list, so this happens while answer_for runs and args
  // is still alive. The lambda owns the decoded request and its share of the state, and may
  // therefore run later on another thread. A failed decode is carried along as a Result and only
  // becomes a rejection when the answer is called. The branches below work the same way.
  if (name == "create_task") {
    return Answer([app, state, request = create_task_request(args, name)](platform::InvokeReply& reply) {
      if (!request) return reject(reply, request.error());
      answer_record(reply, create_task(app, *state, *request));
    });
  }
  if (name == "import_external") {
    return Answer([state, request = import_request(args, name)](platform::InvokeReply& reply) {
      if (!request) return reject(reply, request.error());
      answer_record(reply, import_external(*state, *request));
    });
  }
  if (name == "create_followup_task") {
    return Answer([state, request = followup_request(args, name)](platform::InvokeReply& reply) {
      if (!request) return reject(reply, request.error());
      answer_record(reply, create_followup_task(*state, *request));
    });
  }
  if (name == "link_issue") {
    // Both values are decoded up front, but only one error is answered: when id and the issue are
    // both faulty, the reply carries the error of id.
    return Answer([state, id = arg<std::string>(args, "id", name),
                   issue = linked_issue_request(args, name)](platform::InvokeReply& reply) {
      if (!id) return reject(reply, id.error());
      if (!issue) return reject(reply, issue.error());
      answer_record(reply, task_store::link_issue(*state, *id, *issue));
    });
  }
  if (name == "unlink_issue") {
    return Answer([state, id = arg<std::string>(args, "id", name), system = arg<std::string>(args, "system", name),
                   issue_id = arg<std::string>(args, "issueId", name)](platform::InvokeReply& reply) {
      // Pointers let the loop look at the three captured Results without copying them. Their order
      // in the list decides whose error is reported, and the return ends the whole answer, so no
      // second reply follows.
      for (const auto* value : {&id, &system, &issue_id}) {
        if (!*value) return reject(reply, value->error());
      }
      answer_record(reply, task_store::unlink_issue(*state, *id, *system, *issue_id));
    });
  }
  if (name == "save_story_brief") {
    return Answer([state, id = arg<std::string>(args, "id", name),
                   brief = arg<std::string>(args, "brief", name)](platform::InvokeReply& reply) {
      if (!id) return reject(reply, id.error());
      if (!brief) return reject(reply, brief.error());
      answer_null(reply, save_story_brief(*state, *id, *brief));
    });
  }
  // The dispatcher filters names through kNames first, so this line matters when a name is listed
  // there but has no branch here. The dispatcher then returns false for it.
  return std::nullopt;
}

}  // namespace

// A true result means that the call is ours and that the reply has been given or will be given by
// the worker. A false result leaves reply unused. Adding a command takes an entry in kNames and a
// branch in answer_for, and also a place in the condition further down if it should run off the
// main thread.
bool dispatch_creation_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply) {
  static constexpr std::string_view kNames[] = {"create_task", "import_external", "create_followup_task",
                                                "link_issue",  "unlink_issue",    "save_story_brief"};
  // The name is checked before anything else, so a call meant for another dispatcher is turned
  // down before its arguments are parsed.
  if (!commands::is_command_of(kNames, request.command)) return false;
  auto state = app->state<state::AppState>();
  // Without an application state the result is the same as for a name that is not ours, and no
  // reply is sent from here.
  if (!state) return false;
  auto args = commands::parse_command_args(request, commands::ArgsErrorForm::named);
  // The name is known to be ours at this point, so arguments that do not parse are answered with
  // an error and the call counts as handled.
  if (!args) {
    reject(reply, args.error());
    return true;
  }
  auto answer = answer_for(app, state, request.command, *args);
  if (!answer) return false;
  // The creating commands run git (branches, ref check, handle): off the main thread.
  auto run = [answer = std::move(*answer), reply]() mutable { answer(reply); };
  // The job holds its own copy of reply, because the reference parameter may be gone by the time a
  // worker runs it. The names compared here must match the branches of answer_for that create a
  // task folder.
  if (request.command == "create_task" || request.command == "import_external" ||
      request.command == "create_followup_task") {
    commands::run_on_worker_or_inline(app, std::move(run));
  } else {
    // Linking, unlinking and saving a brief finish on the calling thread, so their reply is given
    // before this function returns.
    run();
  }
  return true;
}

}  // namespace korvane::creation
