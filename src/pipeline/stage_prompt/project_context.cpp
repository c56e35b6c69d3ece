// The chat agent's project context.
#include "pipeline/stage_prompt/project_context.h"

#include <vector>

#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "pipeline/stage_prompt/stage_memory.h"

namespace korvane::stage_prompt {
namespace {

// Joins a profile block and a memory block read from the project's .korvane folder. Missing and
// blank files are treated alike, and a placeholder sentence takes their place, so both headings
// are always present. Each block's file content is cut separately, so a long profile takes no room
// from memory.
constexpr std::size_t kContextLimit = 16000;

std::string read_or_empty(const std::filesystem::path& file) { return read_text_file(file).value_or(""); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string profile_block(const std::filesystem::path& root) {
  const std::string profile = read_or_empty(root / ".korvane" / "project.md");
  if (is_blank(profile))
    return "## Project Profile\n\n_No project profile yet — `.korvane/project.md` is missing or empty._";
  return "## Project Profile\n" + truncate_for_context(profile, ".korvane/project.md");
}

std::string memory_block(const std::filesystem::path& root) {
  std::vector<std::string> sections;
  // `sections` cannot show that memory is empty, since blank categories add a "None yet" entry
  // too.
  bool any = false;
  for (const auto& [file, label] : memory_categories()) {
    const std::string view = read_or_empty(root / ".korvane" / "memory" / std::string(file));
    if (is_blank(view)) {
      sections.push_back("### " + std::string(label) + "\n\n_None yet._");
    } else {
      any = true;
      sections.push_back("### " + std::string(label) + "\n" + view);
    }
  }
  if (!any) return "## Project Memory\n\n_No memory yet — every file under `.korvane/memory/` is missing or empty._";
  // The limit covers all categories joined, so a long early one can push later ones out.
  return "## Project Memory\n" + truncate_for_context(join_texts(sections, "\n\n"), ".korvane/memory/");
}

}  // namespace

std::string truncate_for_context(std::string_view text, std::string_view label) {
  const std::string_view kept = truncate_chars(text, kContextLimit);
  // Equal sizes mean nothing was cut. The note is added after the cut, so a truncated result runs
  // slightly over kContextLimit.
  if (kept.size() == text.size()) return std::string(text);
  return std::string(kept) + "\n\n... (truncated, see " + std::string(label) + " for full content)";
}

std::string project_context_block(const std::filesystem::path& repo_root) {
  return profile_block(repo_root) + "\n\n" + memory_block(repo_root);
}

}  // namespace korvane::stage_prompt
