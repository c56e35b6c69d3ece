// Command bodies of discussions and scope questions: the task folder check, the
// operation, the reply, and the scope-questions event after a change.
#include "commands/tasks/discussions/discussion_commands.h"

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "base/codec/record.h"
#include "commands/reply/command_reply.h"
#include "pipeline/stage_pipeline/actions/discussions.h"
#include "pipeline/stage_pipeline/actions/scope_questions.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands {
namespace {

using stage_pipeline::answer_scope_question;
using stage_pipeline::filter_discussions;
using stage_pipeline::mark_discussion_resolved;
using stage_pipeline::revert_scope_question;

using codec::command_arg;
using codec::CommandArgs;

// Turns the record of a finished operation into the compact JSON text of the reply. An error
// passes through with its text unchanged.
template <class T>
Result<std::string> reply_text(Result<T> value) {
  if (!value) return fail(value.error());
  return codec::to_compact(*value);
}

// All arguments are decoded before the folder is looked up, so a malformed call gets the argument
// error even when the task does not exist either.
Result<std::string> add_discussion(state::AppState& state, const CommandArgs& args) {
  constexpr std::string_view kName = "add_discussion";
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", kName));
  auto artifact_path = KORVANE_TRY(command_arg<std::string>(args, "artifactPath", kName));
  auto section_id = KORVANE_TRY(command_arg<std::string>(args, "sectionId", kName));
  auto parent_id = KORVANE_TRY(command_arg<std::optional<std::string>>(args, "parentId", kName));
  auto body = KORVANE_TRY(command_arg<std::string>(args, "body", kName));
  auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  // The list is filled by position, so its order must match the fields of the target type. The two
  // author values are fixed here and cannot be set by the caller.
  return reply_text(
      stage_pipeline::append_discussion(folder, {task_id, std::move(artifact_path), std::move(section_id),
                                                 std::move(parent_id), "local_builder", "Builder", std::move(body)}));
}

// Both filters are optional and are handed on unset when the caller leaves them out.
Result<std::string> list_discussions(state::AppState& state, const CommandArgs& args) {
  constexpr std::string_view kName = "list_discussions";
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", kName));
  auto section_id = KORVANE_TRY(command_arg<std::optional<std::string>>(args, "sectionId", kName));
  auto status = KORVANE_TRY(command_arg<std::optional<std::string>>(args, "status", kName));
  auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  return reply_text(filter_discussions(folder, section_id, status));
}

Result<std::string> resolve_discussion(state::AppState& state, const CommandArgs& args) {
  constexpr std::string_view kName = "resolve_discussion";
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", kName));
  auto discussion_id = KORVANE_TRY(command_arg<std::string>(args, "discussionId", kName));
  auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  return reply_text(mark_discussion_resolved(folder, discussion_id));
}

// Reads the task's whole actions file but answers with its scope questions only.
Result<std::string> list_scope_questions(state::AppState& state, const CommandArgs& args) {
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", "list_scope_questions"));
  auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  auto actions = KORVANE_TRY(stage_pipeline::read_actions_json(folder));
  return codec::to_compact(actions.scope_questions);
}

// The event goes out after the write (and after the lock is released).
Result<std::string> changed_question(const platform::AppHandlePtr& app, const std::string& task_id,
                                     Result<records::ScopeQuestion> question) {
  // A change that failed sends no event, so the front end is not told of an update that did not
  // happen.
  if (!question) return fail(question.error());
  // The event carries only the task id. The changed question itself goes back in the reply to the
  // caller.
  emit_to_frontend(app, "mcp:scope-questions-updated", nlohmann::json{{"taskId", task_id}});
  return codec::to_compact(*question);
}

// The folder comes from task_folder_to_move, not from existing_task_folder as in the commands
// above. Both commands that change a scope question use it, and its error ends the command before
// anything is written.
Result<std::string> answer_question(const platform::AppHandlePtr& app, state::AppState& state,
                                    const CommandArgs& args) {
  constexpr std::string_view kName = "answer_scope_question";
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", kName));
  auto question_id = KORVANE_TRY(command_arg<std::string>(args, "questionId", kName));
  auto answer = KORVANE_TRY(command_arg<std::string>(args, "answer", kName));
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  // The operation is an argument of the call, so it has finished before changed_question begins.
  // This is what puts the event after the write.
  return changed_question(app, task_id, answer_scope_question(folder, question_id, answer));
}

// Follows the path of answer_question without an answer text, and sends the same event.
Result<std::string> revert_question(const platform::AppHandlePtr& app, state::AppState& state,
                                    const CommandArgs& args) {
  constexpr std::string_view kName = "revert_scope_question";
  auto task_id = KORVANE_TRY(command_arg<std::string>(args, "taskId", kName));
  auto question_id = KORVANE_TRY(command_arg<std::string>(args, "questionId", kName));
  auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  return changed_question(app, task_id, revert_scope_question(folder, question_id));
}

}  // namespace

bool dispatch_discussion_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                 platform::InvokeReply& reply) {
  // This is a reference into request and is still read after the arguments have been parsed, so
  // the command name must stay unchanged until the end.
  const std::string& name = request.command;
  // Each name here needs its own branch below. The last return there has no test, so a name added
  // only to this list would run revert_question.
  if (name != "add_discussion" && name != "list_discussions" && name != "resolve_discussion" &&
      name != "list_scope_questions" && name != "answer_scope_question" && name != "revert_scope_question") {
    return false;
  }
  auto state = app->state<state::AppState>();
  if (!state) return false;
  // The dispatcher itself returns bool, so the lambda gives KORVANE_TRY a Result to return into.
  // It is called at once, which makes capturing by reference sound.
  auto outcome = [&]() -> Result<std::string> {
    auto args = KORVANE_TRY(parse_command_args(request, ArgsErrorForm::positioned));
    if (name == "add_discussion") return add_discussion(*state, args);
    if (name == "list_discussions") return list_discussions(*state, args);
    if (name == "resolve_discussion") return resolve_discussion(*state, args);
    if (name == "list_scope_questions") return list_scope_questions(*state, args);
    if (name == "answer_scope_question") return answer_question(app, *state, args);
    return revert_question(app, *state, args);
  }();
  // Successes and errors of all six commands leave through this one call. The work runs on the
  // calling thread, so the reply is given before the function returns.
  answer_text(reply, std::move(outcome));
  return true;
}

}  // namespace korvane::commands
