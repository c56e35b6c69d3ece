// task.md as a whole: the front matter, the title (first "# " heading of the body) and the
// body; and writing the document back so that an unchanged front matter leaves the file
// byte for byte as it was, and a changed one keeps the body and the line breaks before it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/front_matter/task_frontmatter.h"

namespace korvane::records {

struct TaskDocument {
  TaskFrontmatter frontmatter;
  std::string title;      // possibly empty
  std::string body;       // after the line breaks that follow the closing delimiter
  std::string separator;  // those line breaks, as they stood
  // The header's keys beside `korvane` (another tool's or a newer version's), given back on rewriting.
  codec::UnknownMembers outer;
};

// Fails with the two delimiter messages or "Failed to parse frontmatter YAML: <cause>".
Result<TaskDocument> parse_task_frontmatter(std::string_view text);

// The first body line that starts with "#" and a blank, without those and trimmed; empty
// when there is none. Lines end at line feeds; a carriage return before one is dropped.
std::string task_title(std::string_view body);

// That heading line itself (without its line break); nothing when the body has none.
std::optional<std::string_view> task_title_line(std::string_view body);

// "---\n", the front matter (and the header's other keys), "---", the separator and the body.
std::string compose_task_document(const TaskFrontmatter& frontmatter, std::string_view separator, std::string_view body,
                                  const codec::UnknownMembers& outer = {});

// The document with its front matter replaced: the text itself when `updated` equals what
// the document holds, else the document composed again with its own separator and body.
Result<std::string> rewrite_task_frontmatter(std::string_view text, const TaskFrontmatter& updated);

}  // namespace korvane::records
