// The status of the scope stage moves only while the task is on it; once past
// it, an amendment is recorded as such and no stage status changes.
#include "pipeline/stage_pipeline/stages/scope_write.h"

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "store/task_store/task_document_rewrite.h"
#include "records/front_matter/task_document.h"
#include "records/task_state/loop_back.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "pipeline/validators/rule_violation.h"
#include "pipeline/stage_pipeline/stages/stage_status_rule.h"
#include "pipeline/validators/stage_markdown_rules.h"

namespace korvane::stages {
namespace {

bool is_title_line(std::string_view line) { return records::task_title_line(line).has_value(); }

// The brief section ends at the next level-two heading, and at the task's own
// heading, which is never part of it: a brief carried with the heading inside
// would bring the heading back beside the one the body starts with.
std::string body_with_brief(std::string_view old_body, std::string_view content) {
  if (content.find("## Story Brief") != std::string_view::npos) return std::string(content);
  const auto lines = split_lines(old_body);
  std::size_t first = 0;
  while (first < lines.size() && !lines.at(first).starts_with("## Story Brief")) ++first;
  if (first == lines.size()) return std::string(content);
  std::string brief;
  for (std::size_t i = first;
       i < lines.size() && (i == first || (!lines.at(i).starts_with("## ") && !is_title_line(lines.at(i)))); ++i) {
    if (i > first) brief += '\n';
    brief += lines.at(i);
  }
  std::string body(trim_white_space(brief));
  body.append("\n\n").append(content);
  return body;
}

// `text` without the line `line` (a view into it) and the blank lines after it.
std::string without_line(std::string_view text, std::string_view line) {
  const std::size_t start = static_cast<std::size_t>(line.data() - text.data());
  std::size_t end = start + line.size();
  while (end < text.size() && (text[end] == '\n' || text[end] == '\r')) ++end;
  return std::string(text.substr(0, start)) + std::string(text.substr(end));
}

}  // namespace

// The body leads with the task's one "# " heading: the scope's own when it
// writes one, else the old body's, since the task's title is read from it and
// agents mostly write the scope sections only. A revision replaces the heading.
std::string compose_scope_body(std::string_view old_body, std::string_view content) {
  const auto own_title = records::task_title_line(content);
  if (own_title && content.find("## Story Brief") != std::string_view::npos) return std::string(content);
  const auto title = own_title ? own_title : records::task_title_line(old_body);
  const std::string scope = own_title ? without_line(content, *own_title) : std::string(content);
  std::string body = body_with_brief(old_body, scope);
  return title ? std::string(*title) + "\n\n" + body : body;
}

Result<std::optional<std::string>> write_scope(const std::filesystem::path& task_folder, const ScopeWrite& write,
                                               const records::LoopBackActor& actor) {
  const std::string_view content = write.content;
  const std::string change_summary(write.change_summary);
  const std::int64_t revision = write.revision;
  const std::uint32_t total_phases = write.total_phases;
  const auto held = KORVANE_TRY(task_store::lock_task_files(task_folder));
  records::TaskDocument document = KORVANE_TRY(task_store::read_task_document(task_folder));
  records::StateJson state = KORVANE_TRY(task_store::read_state_json(task_folder));
  const bool mid_stage = state.stage != "scope";
  const std::string stage_at_amendment = state.stage;

  const validators::StageCheckContext context{std::nullopt,
                                              validators::needs_architecture_from(state.needs_architecture)};
  if (const auto violations = validators::validate_stage_markdown("scope", content, context); !violations.empty())
    return fail(validators::format_taskmd_violations(violations));

  document.frontmatter.stage = state.stage;
  document.frontmatter.total_phases = total_phases;
  KORVANE_TRY(
      task_store::rewrite_task_document(task_folder, document.frontmatter, compose_scope_body(document.body, content)));

  const std::string now = now_iso8601();
  state.updated_at = now;
  state.total_phases = total_phases;
  if (mid_stage) {
    state.events.push_back(nlohmann::json{{"type", "scope_amended_mid_stage"},
                                          {"actor", records::serialize_loop_back_actor(actor)},
                                          {"change_summary", change_summary},
                                          {"revision", revision},
                                          {"stage_at_amendment", stage_at_amendment},
                                          {"timestamp", now}});
  } else {
    mark_stage_content_written(task_store::stage_state_mut(state, "scope"));
  }
  state.events.push_back(nlohmann::json{
      {"type", "scope_update"}, {"change_summary", change_summary}, {"revision", revision}, {"timestamp", now}});
  KORVANE_TRY(task_store::write_state_json(task_folder, state));
  if (mid_stage) return std::optional<std::string>(stage_at_amendment);
  return std::optional<std::string>();
}

}  // namespace korvane::stages
