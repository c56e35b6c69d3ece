// The curator's document: map, lenses, profile, folder overview, instructions.
#include "knowledge/curator/curator_context.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "records/review/review.h"
#include "records/review/taxonomy.h"
#include "reviews/store/taxonomy_store.h"

namespace korvane::curator {
namespace {

namespace fs = std::filesystem;

// Builds the curator's Markdown brief by joining fixed headings with text computed from the
// project root. Each helper turns its own failure into readable text or an empty list, so
// build_curator_context only has to concatenate. For the folder overview, overview_entries lists
// and sorts one folder, and directory_overview calls it once for the root and once for each folder
// found there. No state is kept between calls.
constexpr std::array<std::string_view, 5> kOverviewSkipped{"dist", "build", "target", "vendor", "node_modules"};
// Children listed under each top-level folder; the rest are left out unmarked.
constexpr std::size_t kOverviewChildren = 40;

struct OverviewEntry {
  std::string name;
  bool folder = false;
};

// Hidden names always left out; `skipped` only at the top level.
std::vector<OverviewEntry> overview_entries(const fs::path& folder, bool top_level) {
  std::vector<OverviewEntry> entries;
  std::error_code error;
  // The error_code overloads keep an unreadable folder from throwing. It yields an empty list, so
  // such a folder still gets its own line, just without children.
  fs::directory_iterator listing(folder, error);
  if (error) return entries;
  for (auto entry = listing; entry != fs::directory_iterator(); entry.increment(error)) {
    // A listing that breaks off part way keeps the entries read so far.
    if (error) break;
    std::string name = sanitize_utf8(entry->path().filename().string());
    if (name.starts_with(".")) continue;
    // The name alone decides, not the kind: a top-level file called "build" is left out too, while
    // a folder "src/build" is still listed under "src".
    if (top_level && std::find(kOverviewSkipped.begin(), kOverviewSkipped.end(), name) != kOverviewSkipped.end())
      continue;
    // An entry whose kind cannot be read counts as a file. Links are followed, so a link to a
    // folder is shown as a folder.
    std::error_code kind_error;
    entries.push_back({std::move(name), fs::is_directory(entry->path(), kind_error)});
  }
  // Files before folders; byte order within each group.
  std::sort(entries.begin(), entries.end(), [](const OverviewEntry& a, const OverviewEntry& b) {
    // True when a is the file of the pair, which puts files first: "b.txt", "a/" and "c.md" come
    // out as "b.txt", "c.md", "a/".
    if (a.folder != b.folder) return !a.folder;
    return a.name < b.name;
  });
  return entries;
}

std::string directory_overview(const fs::path& root) {
  std::vector<std::string> lines;
  for (const auto& entry : overview_entries(root, true)) {
    lines.push_back("- " + entry.name + (entry.folder ? "/" : ""));
    if (!entry.folder) continue;
    const auto children = overview_entries(root / entry.name, false);
    // With 55 children, 40 lines are written. As files sort before folders, the folders are the
    // first to be cut.
    const std::size_t shown = std::min(children.size(), kOverviewChildren);
    for (std::size_t i = 0; i < shown; ++i)
      lines.push_back("  - " + entry.name + "/" + children[i].name + (children[i].folder ? "/" : ""));
  }
  if (lines.empty()) return "(empty repository)";
  std::string joined;
  for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

std::string current_map(const fs::path& root) {
  // The result has two layers: an error means the map exists but does not read, an empty optional
  // means there is no map yet. The two must stay apart, because the first text forbids a fresh
  // start and the second invites one.
  auto taxonomy = reviews::load_taxonomy(root);
  if (!taxonomy)
    return "WARNING: the current taxonomy.json is corrupt and cannot be read: " + taxonomy.error() +
           "\nDo NOT try to regenerate it from scratch — a submission will be refused until the file is restored "
           "from git history.";
  if (!*taxonomy) return "No map exists yet — this is the first scan (a fresh project).";
  return records::serialize_taxonomy(**taxonomy);
}

std::string lens_lines() {
  std::string lines;
  for (const std::string_view lens : records::kReviewLenses)
    lines += (lines.empty() ? "- " : "\n- ") + std::string(lens);
  return lines;
}

std::string project_profile(const fs::path& root) {
  auto text = read_text_file(root / ".korvane" / "project.md");
  // A missing profile and an unreadable one give the same text.
  return text ? *text : std::string("(no project profile found)");
}

}  // namespace

std::string build_curator_context(const fs::path& root) {
  return "# Curator Working Context\n\n## Current review map (taxonomy.json)\n\n" + current_map(root) +
         "\n\n## Review lens family (fixed — do not propose, add, or remove)\n\n" + lens_lines() +
         "\n\n## Project profile (.korvane/project.md)\n\n" + project_profile(root) + "\n\n## Directory overview\n\n" +
         directory_overview(root) +
         "\n\n## What to do\n\nStudy the codebase, then propose the area list through `korvane_submit_taxonomy` "
         "only. Match against the existing areas above first (reuse their keys on a rename or path move), add only "
         "genuinely new parts of the codebase, retire only what has actually disappeared, and reactivate any "
         "returning area by resubmitting its existing key as active. Aim for roughly 10 to 20 areas. Never write "
         "taxonomy.json directly.";
}

}  // namespace korvane::curator
