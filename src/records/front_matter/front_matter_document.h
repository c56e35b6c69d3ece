// Cutting markdown documents that open with a YAML header between lines of three hyphens.
// The end of the header is found in one place (split_frontmatter); each kind of document
// has its own rule for where the header begins and what its body is, kept apart on purpose
// because the rules differ in small points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::records {

struct FrontmatterSplit {
  std::string_view header;  // everything before the "\n---" that ends it
  std::string_view rest;    // everything after those three hyphens
};

// Finds the first "\n---" in a text (a document after its opening hyphens); trims nothing.
std::optional<FrontmatterSplit> split_frontmatter(std::string_view text);

// task.md: leading white space ignored, "---" opens (the rest of that line belongs to the
// header); the body is the rest after the closing hyphens without the carriage returns and
// line feeds at its start, which are kept apart as `separator` so a rewrite can restore them.
struct TaskDocumentParts {
  std::string_view header;
  std::string_view separator;
  std::string_view body;
};
Result<TaskDocumentParts> split_task_document(std::string_view text);

inline constexpr std::string_view kTaskOpenMissing = "task.md missing opening --- frontmatter delimiter";
inline constexpr std::string_view kTaskCloseMissing = "task.md missing closing --- frontmatter delimiter";

// A backlog item file: leading U+FEFF skipped, the whole line "---" (LF or CR LF) opens;
// the body starts after the line feed that ends the closing line and loses the line feeds
// at both ends.
struct BacklogDocumentParts {
  std::string_view header;
  std::string_view body;
};
Result<BacklogDocumentParts> split_backlog_document(std::string_view text);

inline constexpr std::string_view kBacklogOpenMissing = "Missing frontmatter open delimiter";
inline constexpr std::string_view kBacklogCloseMissing = "Missing frontmatter close delimiter";

// One value of an agent document's header by a line rule, without reading YAML: the first
// header line (trimmed) that begins with `key` (which includes its colon, "model:") gives
// the rest of that line, trimmed; none when that rest is empty or no line matches.
std::optional<std::string> frontmatter_value(std::string_view document, std::string_view key);

// The body of a review lens document, trimmed; none when it is empty.
std::optional<std::string_view> lens_head(std::string_view document);

}  // namespace korvane::records
