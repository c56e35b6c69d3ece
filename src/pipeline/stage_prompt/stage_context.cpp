// Assembling the stage context from the task's and the project's files.
#include "pipeline/stage_prompt/stage_context.h"

#include <optional>
#include <vector>

#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "records/task_id/task_id.h"
#include "pipeline/stage_prompt/context_blocks.h"
#include "pipeline/stage_prompt/markdown_section.h"
#include "pipeline/stage_prompt/parent_task_context.h"
#include "pipeline/stage_prompt/stage_memory.h"
#include "pipeline/stage_prompt/task_text.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_prompt {
namespace {

// Gathers a stage's context as a list of markdown blocks and joins them with blank lines. Helpers
// return an empty optional when they have nothing to contribute and the appending step drops it,
// so the order of the calls is the order of the text. The scope stage branches off to its own
// builder, which shares the same opening blocks but puts a parent task and a brief where the
// others have the body, earlier outputs and state.
void add(std::vector<std::string>& blocks, std::optional<std::string> block) {
  if (block) blocks.push_back(std::move(*block));
}

std::optional<std::string> project_profile_block(const std::filesystem::path& root) {
  auto profile = read_text_file(root / ".korvane" / "project.md");
  if (!profile) return std::nullopt;
  return "## Project Profile\n" + *profile;
}

// Either file alone is enough for the block.
std::optional<std::string> design_system_block(const std::filesystem::path& root) {
  const auto folder = root / ".korvane" / "design-system";
  std::vector<std::string> parts;
  if (auto document = read_text_file(folder / "design-system.md")) parts.push_back(std::move(*document));
  if (auto tokens = read_text_file(folder / "design-tokens.json"))
    parts.push_back("### Design Tokens\n```json\n" + *tokens + "\n```");
  // Without this check a project with neither file would get a bare heading. With the tokens
  // alone, the block goes from its heading straight to "### Design Tokens".
  if (parts.empty()) return std::nullopt;
  return "## Design System\n\n" + join_texts(parts, "\n\n");
}

std::optional<std::string> state_block(const std::filesystem::path& root, std::string_view task_id,
                                       std::string_view stage) {
  std::string_view heading;
  // The stage decides both the heading and whether there is a block at all; a stage such as design
  // returns before the file is read.
  if (stage == "implementation")
    heading = "## State (state.json)";
  else if (stage == "review" || stage == "release")
    heading = "### Task State (state.json)";
  else
    return std::nullopt;
  const std::string raw = read_text_file(task_folder_of(root, task_id) / "state.json").value_or("");
  return std::string(heading) + "\n```json\n" + raw + "\n```";
}

// Project profile, memory and house rules: the opening blocks of every stage.
std::vector<std::string> opening_blocks(state::AppState& state, const std::filesystem::path& root,
                                        std::string_view task_id, std::string_view stage) {
  std::vector<std::string> blocks;
  add(blocks, project_profile_block(root));
  add(blocks, stage_memory_section(state, root, task_id, stage));
  add(blocks, house_rules_section(root, stage));
  return blocks;
}

}  // namespace

Result<std::string> build_stage_context(state::AppState& app_state, const std::filesystem::path& repo_root,
                                        std::string_view task_id, std::string_view stage) {
  // Runs before the id is used to locate the task's folder, so an invalid one never becomes part
  // of a path.
  KORVANE_TRY(validate_task_id(task_id));
  // Branches off before the task text is read, because scope_stage_context does its own reading.
  // It also checks the id again, as it can be called directly.
  if (stage == "scope") return scope_stage_context(app_state, repo_root, task_id);
  const TaskText task = KORVANE_TRY(read_task_text(repo_root, task_id));

  std::vector<std::string> blocks = opening_blocks(app_state, repo_root, task_id, stage);
  if (stage == "design") add(blocks, design_system_block(repo_root));
  blocks.push_back("## Task: " + task.title);
  // The test is made on the trimmed body, so one made up of blank lines adds no empty "## Task
  // Body" heading.
  if (const std::string_view body = trim_white_space(task.body); !body.empty())
    blocks.push_back("## Task Body\n" + std::string(body));
  add(blocks, attachments_section(repo_root, task_id));
  const auto state = task_store::read_state_json(task_folder_of(repo_root, task_id));
  // When no state could be read, nullopt is passed on instead of dereferencing an empty result,
  // and the call still receives the stage name.
  for (auto& output : earlier_stage_outputs(stage, state ? state->stage_content : std::nullopt))
    blocks.push_back(std::move(output));
  add(blocks, state_block(repo_root, task_id, stage));
  return join_texts(blocks, "\n\n");
}

Result<std::string> scope_stage_context(state::AppState& app_state, const std::filesystem::path& repo_root,
                                        std::string_view task_id) {
  KORVANE_TRY(validate_task_id(task_id));
  const TaskText task = KORVANE_TRY(read_task_text(repo_root, task_id));
  const auto brief = extract_markdown_section(task.body, "## Story Brief");

  std::vector<std::string> blocks = opening_blocks(app_state, repo_root, task_id, "scope");
  const auto state = task_store::read_state_json(task_folder_of(repo_root, task_id));
  // The first test guards the second: follows_from can be looked at only once a state was read. A
  // task without a parent simply gets no such block.
  if (state && state->follows_from) blocks.push_back(parent_task_context(repo_root, *state->follows_from));
  // Comes before the title and after any parent context. A body without the "## Story Brief"
  // section leaves this out, and the rest of the body is not used in its place.
  if (brief) blocks.push_back("## Builder's Brief\n" + *brief + "\n\nUse this as your primary input for scoping.");
  blocks.push_back("## Task: " + task.title);
  add(blocks, attachments_section(repo_root, task_id));
  return join_texts(blocks, "\n\n");
}

}  // namespace korvane::stage_prompt
