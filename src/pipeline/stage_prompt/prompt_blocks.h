// The blocks the stage prompt takes from the task's files and the launch mode:
// the open change request, the answered scope questions and the resume rule.
// `task_id` must already be valid.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::stage_prompt {

// The feedback of the newest "changes_requested" event, unless a
// "stage_work_complete" or "revision_completed" event came after it.
std::optional<std::string> pending_feedback(const std::filesystem::path& root, std::string_view task_id);

// "## Open Question Answers" with the scope questions that have an answer or a suggestion.
std::optional<std::string> open_question_answers(const std::filesystem::path& root, std::string_view task_id);

// "## First Action on Resume"; an autonomous launch leaves out the paragraph on
// later user messages in the same session.
std::string first_action_on_resume_section(std::string_view launch_mode);

}  // namespace korvane::stage_prompt
