// The context document's sections, each from one file read once.
#include "knowledge/memory_consolidation/consolidation_context_document.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "store/memory/memory_views.h"
#include "records/task_id/task_id.h"
#include "store/store_paths/store_path.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

// Builds one markdown text from a project's .korvane folder. korvane_text gives a file's text or
// none, build_consolidation_context turns each text it gets into a headed section in a fixed
// order, and joined puts blank lines between them. The views are the exception: views_section
// writes a heading for each one even when its file gave nothing. No text is kept between calls.
struct ViewTitle {
  std::string_view file;
  std::string_view title;
};
// The order here is the order of the subsections; the file names are looked up in the memory
// folder.
constexpr std::array<ViewTitle, 5> kViewTitles{{
    {"project-facts.md", "Project Facts"},
    {"builder-preferences.md", "Builder Preferences"},
    {"decisions.md", "Decisions"},
    {"workflows.md", "Workflows"},
    {"mistakes.md", "Mistakes"},
}};
// Compares the counts only: a view added to the store's list stops the build until it has a title
// here, but a renamed file has to be changed here by hand.
static_assert(kViewTitles.size() == memory::kMemoryViewFiles.size());

// The file under .korvane as UTF-8 text; none when it is missing, unreadable,
// not UTF-8 or reached through a link (the folder comes from collaborators).
std::optional<std::string> korvane_text(const fs::path& root, const fs::path& relative) {
  const auto path = store_paths::readable_store_path(root / ".korvane", relative);
  if (!path) return std::nullopt;
  // The entries file can grow past any single document's size.
  auto text = read_text_file(*path, {.max_bytes = file_limits::log});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Adds its own line break before the closing fence, so a text that already ends in one shows an
// empty line there.
std::string fenced(std::string_view language, std::string_view text) {
  return "```" + std::string(language) + "\n" + std::string(text) + "\n```";
}

// White space at the end (Unicode white space, line breaks included) removed.
std::string_view without_trailing_white_space(std::string_view text) {
  // The trimmed view points into `text`, so its offset plus its length is where the kept part
  // ends. For two spaces, "ab", a space and a line break, that is 2 + 2 = 4: the leading spaces
  // stay and the last two characters go.
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Separators go between parts only: three parts get two, and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += parts[i];
  }
  return text;
}

std::string views_section(const fs::path& root) {
  std::vector<std::string> subsections;
  for (const auto& view : kViewTitles)
    subsections.push_back("### " + std::string(view.title) + "\n" +
                          korvane_text(root, fs::path("memory") / view.file).value_or(std::string()));
  return "## Current Memory Files (rendered .md \u2014 reference only)\n" + joined(subsections);
}

}  // namespace

Result<std::string> build_consolidation_context(const fs::path& root, std::string_view task_id) {
  // The id becomes a folder name in the paths below, so it is checked before anything is read.
  KORVANE_TRY(validate_task_id(task_id));
  const fs::path task = fs::path("tasks") / std::string(task_id);
  std::vector<std::string> sections;
  if (auto profile = korvane_text(root, "project.md")) sections.push_back("## Project Profile\n" + *profile);
  if (auto body = korvane_text(root, task / "task.md")) sections.push_back("## Task Body\n" + *body);
  if (auto state = korvane_text(root, task / "state.json"))
    sections.push_back("## Task State (state.json)\n" + fenced("json", *state));
  // Only the entries are trimmed before fencing, and only at their end: the lines themselves stay
  // as stored.
  if (auto entries = korvane_text(root, fs::path("memory") / "entries.jsonl"))
    sections.push_back("## Memory Entries (entries.jsonl \u2014 authoritative)\n" +
                       fenced("jsonl", without_trailing_white_space(*entries)));
  // Added without a condition, so the document has at least this section even for an empty
  // project.
  sections.push_back(views_section(root));
  if (auto meta = korvane_text(root, fs::path("memory") / "project.json"))
    sections.push_back("## Memory Metadata (project.json)\n" + fenced("json", *meta));
  return joined(sections);
}

}  // namespace korvane::memory_consolidation
