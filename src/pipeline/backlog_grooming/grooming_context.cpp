// The grooming agent's context text.
#include "pipeline/backlog_grooming/grooming_context.h"

#include <optional>

#include "pipeline/backlog/backlog_store.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "store/store_paths/store_path.h"

namespace korvane::backlog_grooming {
namespace {

namespace fs = std::filesystem;

// The facts view as the agent gets it; none when it is missing, unreadable,
// not UTF-8, reached through a link, or blank.
std::optional<std::string> project_facts_block(const fs::path& project_root) {
  const auto file =
      store_paths::readable_store_path(project_root / ".korvane", fs::path("memory") / "project-facts.md");
  if (!file) return std::nullopt;
  const auto text = read_text_file(*file);
  if (!text) return std::nullopt;
  // Both `facts` and `kept` are views into `text`, so `text` has to outlive them; `block` is the
  // first real copy.
  const std::string_view facts = trim_white_space(*text);
  if (facts.empty()) return std::nullopt;
  const std::string_view kept = truncate_chars(facts, kGroomingFactsChars);
  std::string block(kept);
  // The sizes are bytes, while the limit counts characters. Both views begin at the same byte, so
  // a shorter `kept` means something was cut. Comparing against kGroomingFactsChars instead would
  // add the note to uncut text with many multi-byte characters.
  if (kept.size() < facts.size()) block += "\n\n... (truncated, see .korvane/memory/project-facts.md for full content)";
  return block;
}

}  // namespace

Result<std::string> build_grooming_context(const fs::path& project_root, std::string_view item_id) {
  const backlog::BacklogItem item =
      KORVANE_TRY(backlog::load_backlog_item(project_root / ".korvane" / "backlog", item_id));
  std::string text = "## Raw paste from the builder (verbatim)\n---\n" + item.raw_text + "\n---";
  // A returned block is never empty, so the heading can't stand without facts under it; without a
  // block the text ends at the closing "---".
  if (const auto facts = project_facts_block(project_root)) {
    text += "\n\n## Project facts\n\nUse this to pick a `module` that matches the codebase:\n\n";
    text += *facts;
  }
  return text;
}

}  // namespace korvane::backlog_grooming
