// The scope preview: the checks of a cell against the taxonomy and of a
// release tag against git, then the resolution a run would make.
//
// The taxonomy is read once here and handed to the resolution, so the cell
// checks and the resolution see the same map.
#include "reviews/store/scope_preview.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "base/utf8.h"
#include "reviews/store/review_checkout.h"
#include "reviews/store/taxonomy_store.h"
#include "pipeline/stage_pipeline/review_scope/review_git.h"
#include "pipeline/stage_pipeline/review_scope/review_scope.h"

namespace korvane::reviews {
namespace {

namespace fs = std::filesystem;

ScopePreview preview_problem(ScopeProblem problem) { return ScopePreview{.problem = std::move(problem)}; }

// The cell's problem against the stored map, if it has one.
std::optional<ScopeProblem> preview_cell_problem(const Result<std::optional<records::Taxonomy>>& taxonomy,
                                                 const records::ScopeCell& cell) {
  if (!taxonomy) return records::CorruptTaxonomy{};
  if (!*taxonomy) return records::MissingTaxonomy{};
  const auto& areas = (*taxonomy)->areas;
  const auto area = std::find_if(areas.begin(), areas.end(),
                                 [&](const records::Area& candidate) { return candidate.key == cell.area; });
  if (area == areas.end()) return records::UnknownArea{};
  if (area->status == records::AreaStatus::retired) return records::RetiredArea{};
  const auto& excluded = area->excluded_lenses;
  if (std::find(excluded.begin(), excluded.end(), cell.lens) != excluded.end())
    return records::ExcludedLens{cell.lens, cell.area};
  return std::nullopt;
}

// The release tag's problem, if git's tag listing does not show it. A name
// that would read as an option never reaches git: git forbids such tags, so it
// is unknown. A listing git cannot give is no problem; the resolution decides.
std::optional<ScopeProblem> preview_release_problem(const fs::path& root, const records::ScopeRelease& release,
                                                    const worktree::GitTimeLimits& limits) {
  const std::string& tag = release.release;
  if (!tag.starts_with('-')) {
    auto listed = stage_pipeline::run_git_capture(root, {"tag", "--list", "--end-of-options", tag}, limits);
    if (!listed || !trim_white_space(*listed).empty()) return std::nullopt;
  }
  auto recent = stage_pipeline::list_recent_release_tags(root, limits);
  return records::UnknownReleaseTag{tag, recent ? std::move(*recent) : std::vector<std::string>{}};
}

}  // namespace

Result<ScopePreview> compute_scope_preview(const fs::path& root, const records::ReviewScope& scope,
                                           const worktree::GitTimeLimits& limits) {
  std::optional<Result<std::optional<records::Taxonomy>>> taxonomy;
  std::optional<ScopeProblem> problem;
  if (const auto* cell = std::get_if<records::ScopeCell>(&scope)) {
    taxonomy = load_taxonomy(root);
    problem = preview_cell_problem(*taxonomy, *cell);
  } else if (const auto* release = std::get_if<records::ScopeRelease>(&scope)) {
    problem = preview_release_problem(root, *release, limits);
  }
  if (problem) return preview_problem(std::move(*problem));

  const fs::path listing_root = review_base_checkout_dir(root).value_or(root);
  stage_pipeline::TaxonomyLoader loader;
  if (taxonomy) loader = [&taxonomy] { return *taxonomy; };
  const auto resolved = KORVANE_TRY(stage_pipeline::resolve_review_scope(root, listing_root, scope, limits, loader));
  if (!resolved.whole_repo && resolved.paths.empty()) return preview_problem(records::ResolvesToNothing{});
  return ScopePreview{.paths_count = resolved.matched_file_count,
                      .whole_repo = resolved.whole_repo,
                      .description = resolved.description};
}

}  // namespace korvane::reviews
