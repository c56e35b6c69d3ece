// Coverage of lens-by-area cells: reading coverage.json, merging stamps into
// it, and a completed run's stamping.
#include "reviews/store/coverage_cells.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "base/time_text.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "base/logging/shared_warnings.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"
#include "reviews/store/taxonomy_store.h"
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"

namespace korvane::reviews {
namespace {

// Keeps coverage.json, which holds for a lens and area the time and id of the last review.
// record_review_coverage completes a run, pairs its lenses with the areas it covered and gives the
// cells to merge_coverage_cells, which reads the file, updates or appends, and rewrites it. Text
// that did not parse travels with the read result, so the merge can copy it aside before replacing
// the file. Recording holds the review lock while the merge takes it again, so the lock has to
// admit the same holder twice.
constexpr std::string_view kCoverageFile = "coverage.json";
constexpr std::string_view kCoverageStoreTarget = "korvane_lib::reviews::store";

// When unparseable_text is set, cells is empty; the text is what tells a broken file from one
// without cells.
struct CoverageFileRead {
  std::vector<records::CoverageCell> cells;
  std::optional<std::string> unparseable_text;  // the whole text of a file that did not parse
};

Result<CoverageFileRead> coverage_read_file(const std::filesystem::path& root) {
  const std::optional<std::string> text = KORVANE_TRY(read_review_file_text(root, kCoverageFile));
  CoverageFileRead read;
  // A missing or blank file counts as no cells, with no warning and nothing to copy aside.
  if (!text || trim_white_space(*text).empty()) return read;
  auto cells = records::parse_coverage_cells(*text);
  // A parse failure is logged but is not an error result, so loads and merges go on from no cells.
  // A failed read is returned as an error above.
  if (!cells) {
    logging::warn_unparseable_coverage(cells.error().text());
    read.unparseable_text = *text;
    return read;
  }
  read.cells = std::move(*cells);
  return read;
}

// "20261217T041800Z": the current UTC time as a file name may hold it anywhere.
std::string coverage_compact_time() {
  std::string stamp = now_iso8601();
  // Windows allows no colon in a file name.
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

// Copies the text of an unparseable coverage.json beside it under a name no
// earlier copy holds, before the merge replaces the file.
Result<void> coverage_copy_aside(const std::filesystem::path& root, const std::string& text) {
  const std::string base = std::string(kCoverageFile) + ".corrupt-" + coverage_compact_time();
  std::string name = base;
  // The first copy of a second has the plain name; later ones in the same second end in -2, -3 and
  // so on.
  for (int suffix = 2;; ++suffix) {
    const std::filesystem::path candidate = KORVANE_TRY(writable_review_file(root, name));
    std::error_code error;
    // symlink_status looks at the name itself, so even a link whose target is missing counts as
    // taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) break;
    name = base + "-" + std::to_string(suffix);
  }
  KORVANE_TRY(rewrite_review_file(root, name, text));
  logging::log_warn(kCoverageStoreTarget, "[reviews] kept an unparseable coverage.json aside before a merge",
                    {{"kept_in", name}});
  return {};
}

// A cell scope's own area; the active areas a path scope reaches, in taxonomy
// order; nothing for the other kinds, which name no area.
std::vector<std::string> coverage_covered_areas(const std::filesystem::path& root, const records::Review& run) {
  // A cell's area is taken as it is, without loading the taxonomy, so a missing or unreadable map
  // does not stop its stamp.
  if (const auto* cell = std::get_if<records::ScopeCell>(&run.scope)) return {cell->area};
  const auto* paths = std::get_if<records::ScopePaths>(&run.scope);
  if (!paths || paths->paths.empty()) return {};
  auto taxonomy = load_taxonomy(root);
  if (!taxonomy) {
    logging::log_warn(kCoverageStoreTarget,
                      "[reviews] taxonomy unreadable; attributing no coverage for this path-scoped run",
                      {{"error", taxonomy.error()}});
    return {};
  }
  // A map that does not exist is no problem to report, unlike the unreadable one above; the run
  // just covers no areas.
  if (!*taxonomy) return {};
  std::vector<std::string> areas;
  for (const auto& area : (*taxonomy)->areas) {
    if (area.status != records::AreaStatus::active) continue;
    // One match between the two path lists is enough, and the area is added once however many of
    // its paths match.
    const bool reached = std::any_of(area.paths.begin(), area.paths.end(), [&](const std::string& own) {
      return std::any_of(paths->paths.begin(), paths->paths.end(), [&](const std::string& scoped) {
        return stage_pipeline::review_scope_path_matches(own, scoped);
      });
    });
    if (reached) areas.push_back(area.key);
  }
  return areas;
}

std::vector<std::string> coverage_lenses_to_stamp(const records::Review& run) {
  // Without legs there is no result per lens, so the whole list counts. With legs the result may
  // be empty, and then nothing is stamped.
  if (run.legs.empty()) return run.lenses;
  std::vector<std::string> lenses;
  for (const auto& leg : run.legs)
    if (leg.status == records::ReviewRunStatus::completed) lenses.push_back(leg.lens);
  return lenses;
}

}  // namespace

// Takes no lock, and an unparseable file reads as an empty list, so the result alone does not show
// that the file was broken.
Result<std::vector<records::CoverageCell>> load_coverage_cells(const std::filesystem::path& root) {
  CoverageFileRead read = KORVANE_TRY(coverage_read_file(root));
  return std::move(read.cells);
}

Result<std::vector<records::CoverageCell>> merge_coverage_cells(const std::filesystem::path& root,
                                                                const std::vector<records::CoverageCell>& cells) {
  // Held from the read to the rewrite, so a stamp another process adds under the same lock is not
  // overwritten.
  auto held = KORVANE_TRY(lock_review_files(root));
  CoverageFileRead read = KORVANE_TRY(coverage_read_file(root));
  std::vector<records::CoverageCell> merged = std::move(read.cells);
  for (const auto& cell : cells) {
    // The search includes cells appended earlier in this loop, so a pair given twice ends as one
    // cell with the later time and id.
    auto stored = std::find_if(merged.begin(), merged.end(), [&](const records::CoverageCell& c) {
      return c.lens == cell.lens && c.area == cell.area;
    });
    if (stored == merged.end()) {
      merged.push_back(cell);
      continue;
    }
    stored->last_reviewed_at = cell.last_reviewed_at;
    stored->last_review_id = cell.last_review_id;
    // An empty object means the caller brings no cadence state, as record_review_coverage does,
    // and the stored one is kept. Another value, null included, replaces it.
    const bool empty_object = cell.cadence_state.is_object() && cell.cadence_state.empty();
    if (!empty_object) stored->cadence_state = cell.cadence_state;
  }
  std::string text;
  try {
    // The text is made before anything is written, so an exception here leaves coverage.json as it
    // was and creates no copy.
    text = records::serialize_coverage_cells(merged);
  } catch (const std::exception& error) {
    return fail(std::string("Failed to serialise coverage.json: ") + error.what());
  }
  // The copy comes before the rewrite that replaces the broken file; if the copy fails, the merge
  // stops and the file stays in place.
  if (read.unparseable_text) KORVANE_TRY(coverage_copy_aside(root, *read.unparseable_text));
  KORVANE_TRY(rewrite_review_file(root, kCoverageFile, text));
  return merged;
}

Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id) {
  // The completion and its stamps are one change for other processes too.
  auto held = KORVANE_TRY(lock_review_files(root));
  // A refused transition returns here, before any stamp is made.
  const records::Review run = KORVANE_TRY(transition_review_run(root, run_id, records::ReviewRunStatus::completed));
  const std::vector<std::string> areas = coverage_covered_areas(root, run);
  const std::vector<std::string> lenses = coverage_lenses_to_stamp(run);
  // A run with nothing to stamp is still a success and is returned as completed.
  if (areas.empty() || lenses.empty()) return run;
  // Stamps carry the run's own completion time; the current time steps in only when the run has
  // none.
  const std::string stamped_at = run.completed_at.value_or(now_iso8601());
  std::vector<records::CoverageCell> cells;
  // Two lenses and three areas give six cells. Their empty cadence object makes the merge keep
  // whatever state is stored.
  for (const auto& lens : lenses)
    for (const auto& area : areas) cells.push_back({lens, area, stamped_at, run.id, nlohmann::json::object()});
  KORVANE_TRY(merge_coverage_cells(root, cells));
  return run;
}

}  // namespace korvane::reviews
