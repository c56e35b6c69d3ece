// The parent task block of a follow-up task's scope context.
#include "pipeline/stage_prompt/parent_task_context.h"

#include <optional>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "records/task_id/task_id.h"
#include "pipeline/stage_prompt/context_blocks.h"
#include "pipeline/stage_prompt/markdown_section.h"
#include "pipeline/stage_prompt/task_text.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_prompt {
namespace {

// Assembles one text block about a parent task from two sources read separately: its task text
// gives title and brief, its state file gives scope, decisions and loop-backs. Either source may
// fail to load, and its sections are then left out while the rest still appears. The parts are
// joined with blank lines and capped only at the end, so an overlong block loses its last sections
// first.
constexpr std::size_t kMaxChars = 8000;

// Events are raw JSON. The object test must come first because value() throws on anything else; a
// missing type compares as null and is skipped, as is a decision that is not a string.
std::vector<std::string> decision_lines(const records::StateJson& state) {
  std::vector<std::string> lines;
  for (const auto& event : state.events) {
    if (!event.is_object() || event.value("type", nlohmann::json()) != "decision") continue;
    const auto decision = event.find("decision");
    if (decision == event.end() || !decision->is_string()) continue;
    lines.push_back("- " + decision->get<std::string>());
  }
  return lines;
}

// Keeps the whole block within kMaxChars code points, the suffix included (the
// suffix is ASCII, as a valid task id is, so its bytes are its characters).
std::string capped(std::string block, std::string_view parent_id) {
  if (truncate_chars(block, kMaxChars).size() == block.size()) return block;
  const std::string suffix = "\n\n... (truncated, see " + std::string(parent_id) + "/task.md for full content)";
  // The suffix is 48 characters plus the id, so a 12-character id leaves 8000 - 60 = 7940 for the
  // block.
  return std::string(truncate_chars(block, kMaxChars - suffix.size())) + suffix;
}

}  // namespace

std::string parent_task_context(const std::filesystem::path& root, std::string_view parent_id) {
  const std::string id(parent_id);
  std::error_code error;
  // The id is validated before it goes into a folder path for the disk check; short-circuiting
  // keeps that order.
  if (!validate_task_id(parent_id) || !std::filesystem::is_directory(task_folder_of(root, parent_id), error))
    return "## Parent Task Context\n(parent task `" + id + "` no longer exists)";

  // The id stands in as title when the task text cannot be read.
  std::string title = id;
  std::optional<std::string> brief;
  if (auto task = read_task_text(root, parent_id)) {
    title = task->title;
    brief = extract_markdown_section(task->body, "## Story Brief");
  }
  const auto state = task_store::read_state_json(task_folder_of(root, parent_id));

  std::vector<std::string> parts{
      "## Parent Task Context",
      "This task is a follow-up to `" + id + "` — \"" + title +
          "\". The original task is already completed; the sections below summarise what was built so you can "
          "scope the new increment without restarting from scratch.",
      "**Parent title:** " + title,
  };
  if (brief) parts.push_back("### Parent Story Brief\n" + *brief);
  if (state) {
    if (state->stage_content) {
      auto scope = state->stage_content->find("scope");
      if (scope != state->stage_content->end()) {
        const std::string_view final_scope = trim_white_space(scope->second);
        if (!final_scope.empty()) parts.push_back("### Parent Final Scope\n" + std::string(final_scope));
      }
    }
    if (const auto decisions = decision_lines(*state); !decisions.empty())
      parts.push_back("### Parent Decisions Logged\n" + join_texts(decisions, "\n"));
    // This test matches the condition under which loop_back_history_section returns none, which
    // makes the dereference below valid.
    if (state->loop_back_history && !state->loop_back_history->empty())
      parts.push_back("### Parent Loop-Back History\n" + std::to_string(state->loop_back_history->size()) +
                      " loop-back(s) on the parent task. Detail:\n\n" +
                      *loop_back_history_section(state->loop_back_history));
  }
  return capped(join_texts(parts, "\n\n"), parent_id);
}

}  // namespace korvane::stage_prompt
