// Issues of external trackers linked to a task: the list `linked_issues` in its front
// matter, keyed by (system, id).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/front_matter/task_frontmatter.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// Adds the link, or replaces url and title of the first entry with the same system and
// id (in place). Rewrites task.md as "---\n", the front matter, "---\n\n" and the body.
// Errors: "Failed to read task.md: {e}", the parser's text, "Failed to write task.md: {e}".
Result<records::TaskDetail> add_linked_issue(const std::filesystem::path& task_folder,
                                             const records::LinkedIssue& issue);

// Removes every entry with that system and id (the key goes when none is left) and
// rewrites the document in the same form, even when nothing matched.
Result<records::TaskDetail> remove_linked_issue(const std::filesystem::path& task_folder, std::string_view system,
                                                std::string_view issue_id);

// The commands: id checked, "Task directory not found: {id}", then the operations above.
Result<records::TaskDetail> link_issue(state::AppState& state, std::string_view task_id,
                                       const records::LinkedIssue& issue);
Result<records::TaskDetail> unlink_issue(state::AppState& state, std::string_view task_id, std::string_view system,
                                         std::string_view issue_id);

}  // namespace korvane::task_store
