// Replacing or inserting the "## Story Brief" section of task.md.
#include "commands/tasks/creation/story_brief.h"

#include <vector>

#include "records/front_matter/front_matter_document.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::creation {
namespace {

// The returned views point into body, so its text must outlive them. "a\r\nb\n" gives "a" and "b",
// with no empty line for the final break. A carriage return is removed only before a line feed.
std::vector<std::string_view> body_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    const auto end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Lines before start and from resume on are kept, and whatever lies between them gives way to the
// new section.
Result<std::string> with_story_brief(std::string_view document, std::string_view brief) {
  const auto parts = KORVANE_TRY(records::split_task_document(document));

  const auto lines = body_lines(parts.body);
  const auto is_level_two = [](std::string_view line) { return line.starts_with("## "); };
  std::size_t start = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the beginning has to match, so "## Story Brief (draft)" is also taken as the section
    // and its heading replaced.
    if (lines[i].starts_with("## Story Brief")) {
      start = i;
      break;
    }
  }
  std::size_t resume = lines.size();
  if (start < lines.size()) {
    for (std::size_t i = start + 1; i < lines.size(); ++i) {
      // The space in "## " matters: a "### Notes" line does not match, so it belongs to the brief
      // and is replaced with it.
      if (is_level_two(lines[i])) {
        resume = i;
        break;
      }
    }
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (is_level_two(lines[i])) {
        resume = i;
        break;
      }
    }
    // With both marks equal nothing is dropped. For the lines "Intro", "" and "## Plan" both are 2
    // and the brief goes before "## Plan". With no level-two heading both equal the line count and
    // the brief goes at the end.
    start = resume;
  }

  // The header goes back byte for byte; only the white space before it is lost.
  std::string out = "---";
  out += parts.header;
  out += "\n---\n";
  for (std::size_t i = 0; i < start; ++i) {
    out += lines[i];
    out += '\n';
  }
  out += "## Story Brief\n\n";
  out += brief;
  out += "\n\n";
  for (std::size_t i = resume; i < lines.size(); ++i) {
    out += lines[i];
    out += '\n';
  }
  return out;
}

Result<void> save_story_brief(state::AppState& state, std::string_view task_id, std::string_view brief) {
  const auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  KORVANE_TRY(task_store::update_task_document(
      folder, [&](const Result<std::string>& text) -> Result<std::optional<std::string>> {
        // The callback is given the outcome of the read, so a failed read is turned into the
        // command's own error text here.
        if (!text) return fail("Failed to read task.md: " + text.error());
        return KORVANE_TRY(with_story_brief(*text, brief));
      }));
  return {};
}

}  // namespace korvane::creation
