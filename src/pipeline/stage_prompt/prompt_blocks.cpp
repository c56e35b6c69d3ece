// Pending feedback, open question answers and the resume rule.
#include "pipeline/stage_prompt/prompt_blocks.h"

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"

namespace korvane::stage_prompt {
namespace {

// Builds three blocks of a stage prompt: two from files in the task's folder under .korvane/tasks,
// the third from the launch mode alone. Both readers find the folder through task_folder, which
// appends the id as given, so the id has to be valid before it gets here. Nothing is cached: each
// call reads its file again. They return nullopt both for unusable input and for nothing to
// report, so a caller can simply leave the block out but cannot tell the two apart.
std::filesystem::path task_folder(const std::filesystem::path& root, std::string_view task_id) {
  return root / ".korvane" / "tasks" / std::string(task_id);
}

}  // namespace

std::optional<std::string> pending_feedback(const std::filesystem::path& root, std::string_view task_id) {
  auto text = read_text_file(task_folder(root, task_id) / "state.json");
  if (!text) return std::nullopt;
  // The false argument turns off parse exceptions. Malformed JSON then yields a discarded value,
  // which is not an object, so the next check ends it like a state without events.
  const auto state = nlohmann::json::parse(*text, nullptr, false);
  if (!state.is_object() || !state.contains("events") || !state["events"].is_array()) return std::nullopt;
  const auto& events = state["events"];
  // Runs from newest to oldest and stops at the first event that settles the question. With
  // changes_requested followed by revision_completed the result is nullopt; in the opposite order
  // it is the feedback. Entries that are not objects or have no string type are passed over.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (!event->is_object()) continue;
    const auto type = event->find("type");
    if (type == event->end() || !type->is_string()) continue;
    if (*type == "stage_work_complete" || *type == "revision_completed") return std::nullopt;
    if (*type == "changes_requested") {
      const auto feedback = event->find("feedback");
      // The newest request decides even when it carries no usable feedback; an older request is
      // not dug out in its place.
      if (feedback == event->end() || !feedback->is_string()) return std::nullopt;
      return feedback->get<std::string>();
    }
  }
  return std::nullopt;
}

std::optional<std::string> open_question_answers(const std::filesystem::path& root, std::string_view task_id) {
  auto actions = stage_pipeline::read_actions_json(task_folder(root, task_id));
  if (!actions) return std::nullopt;
  std::string lines;
  for (const auto& question : actions->scope_questions) {
    const std::string_view asked = trim_white_space(question.question);
    // value_or returns a temporary here, so the trimmed text is copied into a string of its own.
    // The question can stay a view because it points into actions, which outlives the loop.
    const std::string answer(trim_white_space(question.answer.value_or("")));
    const std::string suggestion(trim_white_space(question.suggested_answer.value_or("")));
    std::string line;
    // A confirmed answer wins over a suggestion. Text made only of white space counts as missing,
    // and a question with neither is dropped from the list.
    if (!answer.empty()) {
      line = "- Q: " + std::string(asked) + "\n  A (builder-confirmed): " + answer;
    } else if (!suggestion.empty()) {
      line = "- Q: " + std::string(asked) + "\n  A (tentative — your suggestion, left unconfirmed): " + suggestion;
    } else {
      continue;
    }
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  if (lines.empty()) return std::nullopt;
  return "## Open Question Answers\n\nThe builder reviewed the open questions you raised during the intent check. "
         "Fold these into the full scope. Builder-confirmed answers are authoritative. Tentative entries are your own "
         "earlier best-guess carried forward for questions the builder left unanswered — treat them as provisional "
         "and refine only if the scope warrants.\n\n" +
         lines;
}

std::string first_action_on_resume_section(std::string_view launch_mode) {
  std::string text =
      "## First Action on Resume\n\n"
      "When this session starts and you are about to mutate the worktree (edit files, commit, run a command that "
      "changes state), your FIRST tool call must be `korvane_work_resumed` with this task's `task_id` and an "
      "optional one-line `note` saying what you are about to do. It appends a `work_resumed` event to `state.json` "
      "and disarms any pending approval buttons, so the builder cannot approve a snapshot you are about to change.\n\n"
      "**Skip the call when this turn is read-only or a pure ack.** Reading files, answering a question or "
      "acknowledging a message does not need it.\n\n";
  // Every mode other than exactly "autonomous" gets this paragraph, an empty or unknown one
  // included.
  if (launch_mode != "autonomous") {
    text +=
        "The same rule applies later in this session: whenever a new user message arrives after you armed an "
        "approval (`korvane_request_phase_approval` or `korvane_request_review`) and it asks for work that will "
        "mutate the worktree, call `korvane_work_resumed` first. The dangerous case is a free-form nudge typed into "
        "the terminal: it appends no `changes_requested` event, so without your call the approve button would stay "
        "armed on a stale snapshot.\n\n";
  }
  text +=
      "The disarm clears automatically the next time you emit a `phase_awaiting_approval` or `stage_work_complete` "
      "event (through `korvane_request_phase_approval` or `korvane_request_review`). The event's stage and phase are "
      "derived by the server from the task's state — do NOT pass them as arguments.";
  return text;
}

}  // namespace korvane::stage_prompt
