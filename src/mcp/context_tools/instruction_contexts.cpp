// The four scanning agents' contexts: fixed instructions naming the project's
// root; the ops-rules extractor also gets the list of instruction files.
#include <nlohmann/json.hpp>

#include "mcp/context_tools/context_tools.h"
#include "knowledge/project_knowledge/instruction_files.h"

namespace korvane::mcp {
namespace {

// `before` + the project root's path + `after`.
ToolOutcome around_root(const platform::AppHandlePtr& app, std::string_view before, std::string_view after) {
  // A missing project root ends the call here with that error, before any text is put together.
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  // The path goes in as it stands, with no quotes or spaces added, so `before` has to end with a
  // space and `after` has to begin with one.
  return tool_text_result(std::string(before) + root.string() + std::string(after));
}

}  // namespace

// The arguments parameter is unnamed because the text depends on the project root alone; it stays
// in the signature that the context handlers share.
ToolOutcome get_design_system_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  return around_root(app, "Scan the project at ",
                     " and extract its design system. Produce .korvane/design-system/design-system.md and "
                     ".korvane/design-system/design-tokens.json. Follow the instructions in your system prompt.");
}

// Adjacent string literals join into one text with nothing between them, so the space at the end
// of each piece separates two words of the instruction.
ToolOutcome get_project_profile_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  return around_root(app, "Scan the project at ",
                     " and extract its project profile. Produce .korvane/project.md with `korvane: source: "
                     "extracted` frontmatter, and .korvane/project-profile/worktree-assets.json with the recommended "
                     "carry-over assets. Follow the instructions in your system prompt.");
}

ToolOutcome get_task_suggestions_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  return around_root(app, "Scan the project at ",
                     " and propose 3 right-sized starter tasks. Write .korvane/project-profile/suggested-tasks.json. "
                     "Follow the instructions in your system prompt.");
}

// Puts its text together itself instead of calling around_root, because the root is needed twice:
// in the sentence and for listing the instruction files.
ToolOutcome get_ops_rules_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  // The list is made anew on each call. The line break before "Follow" keeps the last listed file
  // apart from the next instruction, even if the list does not end with a line break.
  return tool_text_result(
      "Read the project's Claude instruction files under " + root.string() +
      " and extract their rules (operational, code conventions, testing, and other) into "
      ".korvane/ops-rules/rules.json, category-tagged and stage-tagged. The discovered instruction files, relative "
      "to the repo root, are:\n" +
      project_knowledge::list_instruction_files_text(root) +
      "\nFollow `@path` import references found inside these files when the referenced file lives inside the "
      "project; ignore imports pointing outside the project. Follow the instructions in your system prompt.");
}

}  // namespace korvane::mcp
