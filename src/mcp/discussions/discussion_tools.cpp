// The discussion and scope-question tools over the task store's actions.json
// operations, which hold the file's lock from read to write.
#include "mcp/discussions/discussion_tools.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "pipeline/stage_pipeline/actions/discussions.h"
#include "pipeline/stage_pipeline/actions/scope_questions.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Serves both as the fallback of scope_start_mode and as the one mode submit_scope_questions
// accepts, so a task without a recorded scope start may submit questions.
constexpr std::string_view kIntentCheckMode = "start";

// The record as indented JSON; the codec reports what it could not write.
template <class T>
Result<std::string> pretty(const T& value, std::string_view what) {
  // The handlers pass errors on as Result values, so a throw from the codec is turned into one
  // here; `what` names the record in the message.
  try {
    return codec::to_pretty(value);
  } catch (const std::exception& error) {
    return fail("Failed to serialize " + std::string(what) + ": " + error.what());
  }
}

// Both filters are optional and go on to filter_discussions as they were read. The required id is
// checked before the app state is asked for, so a call without it fails first.
ToolOutcome list_discussions(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto section_id = optional_string_arg(arguments, "section_id");
  const auto status = optional_string_arg(arguments, "status");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const auto notes = KORVANE_TRY(stage_pipeline::filter_discussions(folder, section_id, status));
  return tool_text_result(KORVANE_TRY(pretty(notes, "discussions")));
}

ToolOutcome resolve_discussion(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto discussion_id = KORVANE_TRY(required_string_arg(arguments, "discussion_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  // The note is marked before it is serialized, so a failure of pretty() on the next line does not
  // mean that the discussion is still open.
  const auto note = KORVANE_TRY(stage_pipeline::mark_discussion_resolved(folder, discussion_id));
  return tool_text_result(KORVANE_TRY(pretty(note, "discussion")));
}

// The pair (question, suggestion) of one submitted element; nothing for an
// element that is not an object with a text question.
std::optional<stage_pipeline::SubmittedScopeQuestion> read_scope_question_item(const json& element) {
  // The type checks here come before each get<std::string>(), which throws on a JSON value of
  // another type.
  if (!element.is_object()) return std::nullopt;
  const auto question = element.find("question");
  if (question == element.end() || !question->is_string()) return std::nullopt;
  stage_pipeline::SubmittedScopeQuestion item{question->get<std::string>(), std::nullopt};
  // A suggestion that is missing or not text leaves suggested_answer empty and still keeps the
  // question: {"question": "Q", "suggested_answer": 5} gives Q without a suggestion.
  if (const auto suggestion = element.find("suggested_answer"); suggestion != element.end() && suggestion->is_string())
    item.suggested_answer = suggestion->get<std::string>();
  return item;
}

// The mode of the newest scope agent start; "start" (the intent check) when
// that start names none or there was no start.
std::string scope_start_mode(const records::StateJson& task) {
  const json* started = stages::newest_stage_event(task, "stage_agent_started", "scope");
  if (started == nullptr) return std::string(kIntentCheckMode);
  const auto mode = started->find("mode");
  // A mode that is not text counts as missing. The result is a string of its own, so it does not
  // depend on `task` staying alive.
  return mode != started->end() && mode->is_string() ? mode->get<std::string>() : std::string(kIntentCheckMode);
}

// Works in the order arguments, task folder, mode check, store, event, answer. Each failure ends
// the call, so a refused submission has neither stored anything nor told the frontend.
ToolOutcome submit_scope_questions(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const json* questions = find_argument(arguments, "questions");
  // A missing argument and one of another type get the same error; an empty array passes.
  if (questions == nullptr || !questions->is_array()) return fail("questions must be an array");
  std::vector<stage_pipeline::SubmittedScopeQuestion> items;
  for (const json& element : *questions) {
    // Unusable elements are dropped without an error and the rest keep their order. Of
    // {"question": "A"}, {"question": 5} and "B", only A is kept, and the answer, built from what
    // was stored, lets the agent see that.
    if (auto item = read_scope_question_item(element)) items.push_back(std::move(*item));
  }
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  // The mode comes from the task's state as read during this call, and the check stands before the
  // store because a question stored after the intent check could not be answered.
  const auto task = KORVANE_TRY(task_store::read_state_json(folder));
  if (scope_start_mode(task) != kIntentCheckMode)
    return fail(
        "Open questions can only be submitted during the initial intent-check pass. The full scope is being "
        "written and the Open Questions card is locked, so a new question could not be answered. Raise remaining "
        "uncertainties in the scope prose instead.");
  const auto stored = KORVANE_TRY(stage_pipeline::store_scope_questions(folder, task_id, items));
  // Sent only after the store succeeded, so a frontend that reloads on the event can find the new
  // questions, and before serializing, so a failure there does not hold the event back.
  emit_to_frontend(app, "mcp:scope-questions-updated", {{"taskId", task_id}});
  return tool_text_result(KORVANE_TRY(pretty(stored, "scope questions")));
}

}  // namespace

// Sets only the handler of each row and leaves the row's other fields as they are. The keys are
// the names by which agents call the tools.
void add_discussion_tools(ToolTable& table) {
  table["korvane_list_discussions"].handler = list_discussions;
  table["korvane_resolve_discussion"].handler = resolve_discussion;
  table["korvane_submit_scope_questions"].handler = submit_scope_questions;
}

}  // namespace korvane::mcp
