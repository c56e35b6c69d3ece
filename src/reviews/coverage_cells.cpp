// Coverage of lens-by-area cells: a completed run stamps the cells of the
// lenses that completed on the areas its scope covers.
#include "reviews/coverage_cells.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "logging/log.h"
#include "logging/shared_warnings.h"
#include "records/review/coverage.h"
#include "reviews/review_runs.h"
#include "reviews/review_store.h"
#include "reviews/taxonomy_store.h"
#include "state/state.h"

namespace korvane::reviews {
namespace {

// Marks an open run completed and then records which lens and area pairs it reviewed. The run's
// legs give the lenses, its scope gives the areas, and each pair becomes a cell unless the area
// excludes the lens. Both files are changed under one review-files lock, the runs file first. An
// error while stamping is therefore returned after the completion has been saved.
constexpr std::string_view kCoverageTarget = "korvane_lib::reviews";

bool run_is_outstanding(records::ReviewRunStatus status) {
  return status == records::ReviewRunStatus::pending || status == records::ReviewRunStatus::running;
}

// Overlap works in both directions: "src" and "src/ui/" match whichever comes first. "src/ui" and
// "src/uikit" do not, because the character after the shared prefix is 'k' and not a slash.
bool path_overlaps(std::string_view a, std::string_view b) {
  auto trimmed = [](std::string_view p) {
    while (p.ends_with('/')) p.remove_suffix(1);
    return p;
  };
  a = trimmed(a);
  b = trimmed(b);
  auto under = [](std::string_view inner, std::string_view outer) {
    // An empty outer path, which "/" also becomes after trimming, contains everything. The
    // equality test must precede the index: a longer string is then certain, so
    // inner[outer.size()] stays in range.
    return outer.empty() || inner == outer || (inner.starts_with(outer) && inner[outer.size()] == '/');
  };
  return under(a, b) || under(b, a);
}

// The active areas the run's scope reaches: its cell's area, the areas whose
// paths overlap its paths, or the whole map for a release, a time window and
// the builder's own words.
std::vector<records::Area> covered_areas(const std::filesystem::path& root, const records::Review& run) {
  auto taxonomy = load_taxonomy(root);
  // A load error and an absent taxonomy both give no areas, so nothing is stamped; only a path
  // scope logs it.
  if (!taxonomy || !*taxonomy) {
    if (std::holds_alternative<records::ScopePaths>(run.scope))
      logging::log_warn(kCoverageTarget,
                        "[reviews] taxonomy unreadable; attributing no coverage for this path-scoped run");
    return {};
  }
  std::vector<records::Area> areas;
  for (const auto& area : (*taxonomy)->areas) {
    if (area.status != records::AreaStatus::active) continue;
    // Stays true for scopes that are neither a cell nor paths, which is how they cover every
    // active area.
    bool covered = true;
    if (auto* cell = std::get_if<records::ScopeCell>(&run.scope)) covered = area.key == cell->area;
    if (auto* paths = std::get_if<records::ScopePaths>(&run.scope)) {
      // One overlapping pair is enough; an area that lists no paths is not reached by a path
      // scope.
      covered = std::any_of(paths->paths.begin(), paths->paths.end(), [&](const std::string& path) {
        return std::any_of(area.paths.begin(), area.paths.end(),
                           [&](const std::string& own) { return path_overlaps(path, own); });
      });
    }
    if (covered) areas.push_back(area);
  }
  return areas;
}

Result<void> stamp_coverage(const std::filesystem::path& root, const records::Review& run, const std::string& now) {
  std::vector<std::string> lenses;
  // With legs, only the completed ones count: a completed and b failed stamps a alone. Without
  // legs the run's own lens list stands in.
  if (run.legs.empty()) lenses = run.lenses;
  for (const auto& leg : run.legs)
    if (leg.status == records::ReviewRunStatus::completed) lenses.push_back(leg.lens);
  if (auto* cell = std::get_if<records::ScopeCell>(&run.scope)) {
    // A cell scope names one lens, so other completed lenses earn nothing; a run that lists no
    // lenses takes the cell's.
    std::erase_if(lenses, [&](const std::string& lens) { return lens != cell->lens; });
    if (run.lenses.empty()) lenses = {cell->lens};
  }
  const auto areas = covered_areas(root, run);
  // Leaves before the coverage file is looked up, so a run with nothing to stamp does not touch
  // it.
  if (areas.empty() || lenses.empty()) return {};

  const auto file = KORVANE_TRY(writable_review_file(root, "coverage.json"));
  std::vector<records::CoverageCell> cells;
  if (std::filesystem::exists(file)) {
    auto text = read_text_file(file);
    // A failed read stops here, before the write at the end could replace the stored cells.
    if (!text) return fail(text.error());
    auto parsed = records::parse_coverage_cells(*text);
    if (parsed) cells = std::move(*parsed);
    else logging::warn_unparseable_coverage(parsed.error().text());
  }
  for (const auto& area : areas) {
    for (const auto& lens : lenses) {
      if (std::find(area.excluded_lenses.begin(), area.excluded_lenses.end(), lens) != area.excluded_lenses.end())
        continue;
      // Lens and area together are the key, so a repeat review updates its cell in place and a
      // lens listed twice adds no second one.
      auto cell = std::find_if(cells.begin(), cells.end(), [&](const records::CoverageCell& c) {
        return c.lens == lens && c.area == area.key;
      });
      if (cell == cells.end()) cells.push_back({lens, area.key, now, run.id});
      else {
        cell->last_reviewed_at = now;
        cell->last_review_id = run.id;
      }
    }
  }
  return write_file_atomic(file, records::serialize_coverage_cells(cells));
}

}  // namespace

Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  auto run = KORVANE_TRY(find_review_run(runs, run_id));
  // Only pending and running runs may complete, so a second call for the same run is refused and
  // restamps nothing.
  if (!run_is_outstanding(run->status))
    return fail("Invalid review transition: " + std::string(review_run_status_label(run->status)) + " -> Completed");
  // Taken once, so the run's completion time and its cells' review time are equal.
  const std::string now = now_iso8601();
  run->status = records::ReviewRunStatus::completed;
  run->completed_at = now;
  const records::Review stored = *run;
  KORVANE_TRY(save_reviews(root, runs));
  KORVANE_TRY(stamp_coverage(root, stored, now));
  return stored;
}

}  // namespace korvane::reviews
