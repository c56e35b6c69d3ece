// Storing, answering and reverting scope questions under the lock of actions.json.
#include "pipeline/stage_pipeline/actions/scope_questions.h"

#include <algorithm>
#include <functional>

#include "base/ids.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"

namespace korvane::stage_pipeline {
namespace {

// Read, change one question and write, all under the folder's lock.
Result<records::ScopeQuestion> change_question(const std::filesystem::path& task_folder, std::string_view question_id,
                                               const std::function<void(records::ScopeQuestion&)>& change) {
  // The update callback returns only success or failure, so the changed question is carried out
  // through this variable.
  records::ScopeQuestion changed;
  KORVANE_TRY(stage_pipeline::update_actions_json(task_folder, [&](records::ActionsJson& actions) -> Result<void> {
    auto found = std::find_if(actions.scope_questions.begin(), actions.scope_questions.end(),
                              [&](const records::ScopeQuestion& q) { return q.id == question_id; });
    if (found == actions.scope_questions.end()) {
      return fail("Scope question not found: " + std::string(question_id));
    }
    // The callers' change runs first and the time is stamped after it, so answering and reverting
    // both move updated_at without setting it themselves.
    change(*found);
    found->updated_at = now_iso8601();
    // Copied inside the callback, because the iterator points into a list that belongs to the
    // update.
    changed = *found;
    return {};
  }));
  return changed;
}

}  // namespace

Result<std::vector<records::ScopeQuestion>> store_scope_questions(const std::filesystem::path& task_folder,
                                                                  std::string_view task_id,
                                                                  const std::vector<SubmittedScopeQuestion>& items) {
  std::vector<records::ScopeQuestion> stored;
  KORVANE_TRY(stage_pipeline::update_actions_json(task_folder, [&](records::ActionsJson& actions) -> Result<void> {
    // Taken once, so every question added by this call has the same created and updated time.
    const std::string now = now_iso8601();
    for (const auto& item : items) {
      const std::string question(trim_white_space(item.question));
      if (question.empty()) continue;
      // The list searched already holds what earlier rounds of this loop appended, so repeats
      // within one call are dropped too: " Which port? " followed by "Which port?" stores one
      // question. Case still counts, so "which port?" would be another.
      const bool asked =
          std::any_of(actions.scope_questions.begin(), actions.scope_questions.end(),
                      [&](const records::ScopeQuestion& q) { return trim_white_space(q.question) == question; });
      if (asked) continue;
      // A suggestion of only white space is stored as none, just like a missing one.
      std::optional<std::string> suggestion;
      if (item.suggested_answer) {
        std::string trimmed(trim_white_space(*item.suggested_answer));
        if (!trimmed.empty()) suggestion = std::move(trimmed);
      }
      // The values are matched to the record's fields by position, so a change in field order
      // there must be followed here.
      actions.scope_questions.push_back(
          {new_ulid_lower(), std::string(task_id), question, std::move(suggestion), std::nullopt, "open", now, now});
    }
    stored = actions.scope_questions;
    return {};
  }));
  return stored;
}

Result<records::ScopeQuestion> answer_scope_question(const std::filesystem::path& task_folder,
                                                     std::string_view question_id, std::string_view answer) {
  const std::string trimmed(trim_white_space(answer));
  if (trimmed.empty()) return fail("answer is required");
  // Capturing `trimmed` by reference works because the change runs before this call returns. The
  // current status is not checked, so a second answer replaces the first.
  return change_question(task_folder, question_id, [&](records::ScopeQuestion& q) {
    q.answer = trimmed;
    q.status = "answered";
  });
}

Result<records::ScopeQuestion> revert_scope_question(const std::filesystem::path& task_folder,
                                                     std::string_view question_id) {
  // Reverting a question that is already open succeeds as well and only moves its updated_at.
  return change_question(task_folder, question_id, [](records::ScopeQuestion& q) {
    q.answer.reset();
    q.status = "open";
  });
}

}  // namespace korvane::stage_pipeline
