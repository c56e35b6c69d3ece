// The story brief: the "## Story Brief" section of a task's body, replaced or inserted
// while the front matter and the other sections stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::creation {

// The new text of task.md: the header byte for byte, the body with the section replaced
// (up to the next "## " heading) or put before the first "## " section, line feeds only.
// Errors: the two delimiter texts of task.md.
Result<std::string> with_story_brief(std::string_view document, std::string_view brief);

// The command `save_story_brief`: rewrites task.md atomically; state.json is not touched.
// Errors: validate_task_id's, "Task directory not found: {id}", "Failed to read task.md:
// {e}", the delimiter texts, "Failed to write task.md: {e}".
Result<void> save_story_brief(state::AppState& state, std::string_view task_id, std::string_view brief);

}  // namespace korvane::creation
