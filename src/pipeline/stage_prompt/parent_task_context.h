// What a follow-up task's scope agent learns of the task it follows from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::stage_prompt {

// "## Parent Task Context" with the parent's title, brief, final scope, decisions
// and loop-backs, at most 8000 characters (code points). A parent id that is not
// a valid task id, or whose folder is gone, gives the "no longer exists" block.
std::string parent_task_context(const std::filesystem::path& root, std::string_view parent_id);

}  // namespace korvane::stage_prompt
