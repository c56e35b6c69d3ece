// A section is found by its heading line, never by a substring, so "## Design"
// cannot land in "### Design notes" or "## Design System" and overwrite them.
#include "mcp/content/stage_section_writer.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "store/task_store/task_document_rewrite.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "pipeline/stage_pipeline/stages/stage_status_rule.h"
#include "pipeline/validators/markdown_lines.h"
#include "pipeline/validators/rule_violation.h"
#include "pipeline/validators/stage_markdown_rules.h"

namespace korvane::mcp {
namespace {

// The headings at which a stage section ends.
constexpr std::array<std::string_view, 8> kSectionEndHeadings = {
    "## Story Brief",          "## Scope",  "## Design",  "## Architecture",
    "## Implementation Notes", "## Review", "## Release", "## Stage Content"};

// One line of a body: its byte offset and its text without the line feed. The text is a view, so
// the body must outlive it.
struct Line {
  std::size_t start;
  std::string_view text;
};

// Offsets let a caller cut the body at a line. "a\n\nb" gives (0, "a"), (2, ""), (3, "b"); a final
// line feed adds no empty last line, and an empty body gives no lines.
std::vector<Line> lines_with_starts(std::string_view body) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    lines.push_back({start, body.substr(start, end - start)});
    start = end + 1;
  }
  return lines;
}

// The section's own heading is passed over, so a repeat of it inside the section does not end it.
// Headings outside the list, such as "## Implementation Phases", do not end a section either.
bool ends_a_section(std::string_view line, std::string_view own_heading) {
  for (const auto heading : kSectionEndHeadings)
    if (heading != own_heading && validators::is_heading_line(line, heading)) return true;
  return false;
}

// An unreadable state.json gives `unknown` instead of an error, so validation still runs.
validators::NeedsArchitecture needs_architecture_of(const std::filesystem::path& task_folder) {
  const auto state = task_store::read_state_json(task_folder);
  return state ? validators::needs_architecture_from(state->needs_architecture)
               : validators::NeedsArchitecture::unknown;
}

}  // namespace

// Each heading returned here must also stand in kSectionEndHeadings with the same spelling;
// otherwise the section before it would run on through it and be overwritten.
std::string_view stage_section_heading(std::string_view stage) {
  if (stage == "design") return "## Design";
  if (stage == "architecture") return "## Architecture";
  if (stage == "implementation") return "## Implementation Notes";
  if (stage == "review") return "## Review";
  if (stage == "release") return "## Release";
  return "## Stage Content";
}

std::string replace_stage_section(std::string_view body, std::string_view stage, std::string_view content) {
  const std::string_view heading = stage_section_heading(stage);
  const auto lines = lines_with_starts(body);
  // The first matching heading wins; the search stops there.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < lines.size() && !found; ++i)
    if (validators::is_heading_line(lines.at(i).text, heading)) found = i;

  std::string out;
  if (!found) {
    const std::string_view kept = validators::trailing_trimmed(body);
    // The 6 leaves room for the five line feeds added around the heading and the content.
    out.reserve(kept.size() + heading.size() + content.size() + 6);
    out.append(kept).append("\n\n").append(heading).append("\n\n").append(content).append("\n");
    return out;
  }
  // The rest starts with the line feed before the next section's heading line.
  std::size_t end = body.size();
  for (std::size_t i = *found + 1; i < lines.size(); ++i) {
    if (ends_a_section(lines.at(i).text, heading)) {
      // The step back by one cannot underflow, since this line comes after the found heading. In
      // "## Design\nold\n## Review\nr" the next heading starts at 14, so end is 13; with content
      // "new" the result is "## Design\n\nnew\n\n## Review\nr", and the kept line feed makes the
      // blank line between the sections.
      end = lines.at(i).start - 1;
      break;
    }
  }
  const std::size_t begin = lines.at(*found).start;
  out.reserve(body.size() + content.size());
  out.append(body.substr(0, begin)).append(heading).append("\n\n").append(content).append("\n");
  // When no other section follows, end is the body's size and this appends nothing.
  out.append(body.substr(end));
  return out;
}

Result<std::string> write_stage_section(const std::filesystem::path& task_folder, std::string_view stage,
                                        std::string_view content, std::string_view change_summary,
                                        std::int64_t revision) {
  // Held until the function returns, so the body that is read, checked and rewritten is the same
  // one. submit_review already holds this lock when it calls here, so its holder must be able to
  // take it again.
  const auto held = KORVANE_TRY(task_store::lock_task_files(task_folder));
  const records::TaskDocument document = KORVANE_TRY(task_store::read_task_document(task_folder));
  const validators::StageCheckContext context{validators::scope_phase_numbers(document.body),
                                              needs_architecture_of(task_folder)};
  // Must stay ahead of the first write: a refusal here leaves both files as they were.
  if (const auto violations = validators::validate_stage_markdown(stage, content, context); !violations.empty())
    return fail(validators::format_taskmd_violations(violations));

  // The front matter goes back as it was read; only the body changes. state.json is updated only
  // after this has succeeded.
  KORVANE_TRY(task_store::rewrite_task_document(task_folder, document.frontmatter,
                                                replace_stage_section(document.body, stage, content)));

  // Taken once, so updated_at, the event and the returned value agree.
  const std::string now = now_iso8601();
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& state) -> Result<void> {
    state.updated_at = now;
    if (!state.stage_content) state.stage_content.emplace();
    (*state.stage_content)[std::string(stage)] = std::string(content);
    // An earlier approval was given to the text just replaced, so it is dropped together with it.
    if (state.stage_approvals) state.stage_approvals->erase(std::string(stage));
    stages::mark_stage_content_written(task_store::stage_state_mut(state, stage));
    state.events.push_back(nlohmann::json{{"type", "stage_content_updated"},
                                          {"timestamp", now},
                                          {"stage", std::string(stage)},
                                          {"revision", revision},
                                          {"change_summary", std::string(change_summary)}});
    return {};
  }));
  return now;
}

}  // namespace korvane::mcp
