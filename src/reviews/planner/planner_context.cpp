// The planner's context: its fixed headings around the areas and tags sections.
#include "reviews/planner/planner_context.h"

#include <vector>

#include "records/review/review.h"
#include "records/review/taxonomy.h"
#include "reviews/store/taxonomy_store.h"
#include "pipeline/stage_pipeline/review_scope/review_git.h"

namespace korvane::review_planner {
namespace {

// Builds the Markdown text that tells the planner which areas, release tags and lenses it may
// choose from. Each section helper returns finished lines without a trailing newline, and the
// builder puts headings and blank lines around them. Missing or unreadable data becomes a sentence
// addressed to the planner, so building the context has no error result.
std::string comma_list(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

std::string areas_section(const std::filesystem::path& root) {
  auto taxonomy = reviews::load_taxonomy(root);
  // The load error is quoted in the prompt and the planner is steered to a `freeform` scope, as no
  // area key can be offered.
  if (!taxonomy)
    return "The review taxonomy.json is corrupt and cannot be read: " + taxonomy.error() +
           ". Do NOT propose a `cell` scope; fall back to a whole-repository `freeform` scope.";
  // A successful load can still hold no taxonomy; that case gets its own text, which also asks for
  // curator bootstrap.
  if (!*taxonomy)
    return "No review taxonomy exists yet — do NOT propose a `cell` scope; fall back to a whole-repository "
           "`freeform` scope and name curator bootstrap as the next step in your restatement.";
  std::string lines;
  for (const records::Area& area : (*taxonomy)->areas) {
    // Inactive areas are left out, so the planner is not shown their keys.
    if (area.status != records::AreaStatus::active) continue;
    if (!lines.empty()) lines += '\n';
    // An area with key ui, excluding lenses a and b, ends in "Excluded lenses: a, b"; with no
    // exclusions it ends in "none".
    const std::string excluded = area.excluded_lenses.empty() ? "none" : comma_list(area.excluded_lenses);
    lines += "- `" + area.key + "` — " + area.name + " (" + area.description + "). Excluded lenses: " + excluded;
  }
  // Reached when the taxonomy has no areas or only inactive ones; without this the heading would
  // stand over an empty section.
  if (lines.empty())
    return "No active review areas in the taxonomy yet — do NOT propose a `cell` scope; fall back to `freeform`.";
  return lines;
}

std::string tags_section(const std::filesystem::path& root, const worktree::GitTimeLimits& limits) {
  auto tags = stage_pipeline::list_recent_release_tags(root, limits);
  // A failed git call and an empty list give the same sentence, so the error text does not reach
  // the planner.
  if (!tags || tags->empty()) return "This project has no git tags yet — a `release` scope cannot be resolved.";
  std::string lines;
  // Tags keep the order of the list; the "newest first" heading depends on
  // list_recent_release_tags returning them that way.
  for (const std::string& tag : *tags) {
    if (!lines.empty()) lines += '\n';
    lines += "- " + tag;
  }
  return lines;
}

// Lists the lenses from kReviewLenses, so a lens added there appears in the prompt without a
// change here.
std::string lens_lines() {
  std::string lines;
  for (std::string_view lens : records::kReviewLenses) {
    if (!lines.empty()) lines += '\n';
    lines += "- " + std::string(lens);
  }
  return lines;
}

}  // namespace

std::string build_review_planner_context(const std::filesystem::path& root, const worktree::GitTimeLimits& limits) {
  std::string text = "# Review planner working context\n\n";
  text += "## Review areas (taxonomy — active areas, keyed on immutable area key)\n\n";
  text += areas_section(root) + "\n\n";
  text += "## Recent release tags (newest first)\n\n";
  text += tags_section(root, limits) + "\n\n";
  text += "## Review lens family (fixed — choose one or more, never invent one)\n\n";
  text += lens_lines() + "\n\n";
  text += "## What to do\n\n";
  // Must follow the other sections, since it points to the area keys and tags "above".
  text +=
      "Map the builder's request onto exactly one scope kind and its value, choose the lenses it implies, write a "
      "short plain-language restatement, and submit the plan through `korvane_submit_review_plan` exactly once. "
      "Resolve area references against the area keys above and release references against the tags above; fall "
      "back to a whole-repository `freeform` scope when you cannot map the request, and say so in your "
      "restatement. Never write files and never start a review.";
  return text;
}

}  // namespace korvane::review_planner
