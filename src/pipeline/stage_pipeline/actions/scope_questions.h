// The scope stage's open questions in a task's actions.json: stored by the scope agent,
// answered or taken back by the builder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/actions/discussion.h"

namespace korvane::stage_pipeline {

struct SubmittedScopeQuestion {
  std::string question;
  std::optional<std::string> suggested_answer;
};

// Appends the questions that are not blank and not already asked (trimmed, exact), all
// with one createdAt, writes the file even when none was new, and answers the whole list.
Result<std::vector<records::ScopeQuestion>> store_scope_questions(const std::filesystem::path& task_folder,
                                                                  std::string_view task_id,
                                                                  const std::vector<SubmittedScopeQuestion>& items);

// "answer is required" for a blank answer (before anything is read); "Scope question not
// found: {id}". The answer is stored trimmed and the question marked "answered".
Result<records::ScopeQuestion> answer_scope_question(const std::filesystem::path& task_folder,
                                                     std::string_view question_id, std::string_view answer);

// Clears the builder's answer and reopens the question; the suggestion stays.
Result<records::ScopeQuestion> revert_scope_question(const std::filesystem::path& task_folder,
                                                     std::string_view question_id);

}  // namespace korvane::stage_pipeline
