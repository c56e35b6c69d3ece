// The two builders of a new task's files: the first task.md (written as text in a fixed
// line layout) and the first state.json record. Shared by task creation, the import, the
// follow-up, the backlog promotion and the agents' task-creation tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::creation {

struct NewTaskDocument {
  std::string id;
  std::string title;
  std::string type;
  std::string priority;
  std::string source;
  std::optional<std::string> source_system;
  std::optional<std::string> source_id;
  std::optional<std::string> source_url;
  std::optional<std::string> follows_from;
  std::optional<std::string> created_by;  // also the assignee; null in the file when none
  std::string body;                       // possibly empty
};

// The front matter lines in their fixed order ("  id: …" … "  assignee: …"), each value
// written as a YAML text that reads back unchanged (quoted only when a plain scalar would
// read as something else), then "# title", "## Story Brief" and the body. A title or a
// front-matter value holding a line break is refused: "Invalid task {field}: line breaks
// are not allowed" (field "title", "type", "priority", "source", "source system",
// "source id", "source url", "follows-from id", "creator handle").
Result<std::string> new_task_md(const NewTaskDocument& document);

// Active, on scope, phase 0 of 1, both timestamps `now`, no events, the six stages in
// their default state; every other member absent.
records::StateJson new_task_state(std::string_view task_id, std::string_view now);

}  // namespace korvane::creation
