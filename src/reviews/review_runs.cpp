// Review run and leg transitions, coverage stamping and report storage.
#include "reviews/review_runs.h"

#include <algorithm>
#include <array>

#include "base/ascii_case.h"
#include "base/atomic_file.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "logging/log.h"
#include "logging/shared_warnings.h"
#include "records/review/coverage.h"
#include "reviews/review_store.h"
#include "reviews/taxonomy_store.h"
#include "state/state.h"

namespace korvane::reviews {
namespace {

// Moves stored review runs to their end. A change takes the file lock, loads the runs, edits one
// in memory and saves the whole list. complete_review_leg closes one lens's leg and, when a
// running run has no open leg left, calls record_review_coverage, which completes the run and
// stamps coverage.json. finalize_review_run later gives an ended run without a report a fallback
// one. Nested calls take the file lock while their caller holds it, so that lock has to admit the
// same holder again.
constexpr std::string_view kReviewsTarget = "korvane_lib::reviews";

bool is_outstanding(records::ReviewRunStatus status) {
  return status == records::ReviewRunStatus::pending || status == records::ReviewRunStatus::running;
}

// Defined as the opposite of is_outstanding, so a status added to the enum counts as ended until
// it is listed there.
bool is_terminal(records::ReviewRunStatus status) { return !is_outstanding(status); }

// The iterator points into the caller's vector: edits made through it are what save_reviews later
// writes, and it is valid only while that vector is not resized.
Result<std::vector<records::Review>::iterator> find_run(std::vector<records::Review>& runs, std::string_view id) {
  auto run = std::find_if(runs.begin(), runs.end(), [&](const records::Review& r) { return r.id == id; });
  if (run == runs.end()) return fail("Review not found: " + std::string(id));
  return run;
}

// True when either path is the other or lies inside it. "src/ui/" overlaps "src" and
// "src/ui/a.cpp" but not "src/uikit", because the character after the shared part must be a slash.
// An empty path, or one of slashes only, overlaps everything.
bool path_overlaps(std::string_view a, std::string_view b) {
  auto trimmed = [](std::string_view p) {
    while (p.ends_with('/')) p.remove_suffix(1);
    return p;
  };
  a = trimmed(a);
  b = trimmed(b);
  auto under = [](std::string_view inner, std::string_view outer) {
    // Equality is tested before the index is used: a different string that starts with outer is
    // longer than outer, so inner[outer.size()] is in range.
    return outer.empty() || inner == outer || (inner.starts_with(outer) && inner[outer.size()] == '/');
  };
  return under(a, b) || under(b, a);
}

// The active areas the run's scope reaches: its cell's area, the areas whose
// paths overlap its paths, or the whole map for a release, a time window and
// the builder's own words.
std::vector<records::Area> covered_areas(const std::filesystem::path& root, const records::Review& run) {
  auto taxonomy = load_taxonomy(root);
  // A failed load and an absent map are treated alike: no areas, hence no stamps, while the run
  // itself still completes.
  if (!taxonomy || !*taxonomy) {
    if (std::holds_alternative<records::ScopePaths>(run.scope))
      logging::log_warn(kReviewsTarget,
                        "[reviews] taxonomy unreadable; attributing no coverage for this path-scoped run");
    return {};
  }
  std::vector<records::Area> areas;
  for (const auto& area : (*taxonomy)->areas) {
    if (area.status != records::AreaStatus::active) continue;
    // Starts true so that scopes with neither a cell nor paths keep every active area; the two
    // checks below narrow it. A path scope with an empty list ends up covering nothing.
    bool covered = true;
    if (auto* cell = std::get_if<records::ScopeCell>(&run.scope)) covered = area.key == cell->area;
    if (auto* paths = std::get_if<records::ScopePaths>(&run.scope)) {
      covered = std::any_of(paths->paths.begin(), paths->paths.end(), [&](const std::string& path) {
        return std::any_of(area.paths.begin(), area.paths.end(),
                           [&](const std::string& own) { return path_overlaps(path, own); });
      });
    }
    if (covered) areas.push_back(area);
  }
  return areas;
}

// Stamps each covered area with each credited lens. It takes no lock itself and relies on the
// caller holding the one for the review files from before the read to after the write.
Result<void> stamp_coverage(const std::filesystem::path& root, const records::Review& run, const std::string& now) {
  std::vector<std::string> lenses;
  // A run without legs is credited with its whole lens list. With legs, only completed ones count:
  // security completed and performance failed credits security alone.
  if (run.legs.empty()) lenses = run.lenses;
  for (const auto& leg : run.legs)
    if (leg.status == records::ReviewRunStatus::completed) lenses.push_back(leg.lens);
  if (auto* cell = std::get_if<records::ScopeCell>(&run.scope)) {
    // A cell scope names one lens, so the run's other lenses earn no stamp for that area.
    std::erase_if(lenses, [&](const std::string& lens) { return lens != cell->lens; });
    if (run.lenses.empty()) lenses = {cell->lens};
  }
  const auto areas = covered_areas(root, run);
  // Nothing to stamp is a success, and coverage.json is neither read nor rewritten.
  if (areas.empty() || lenses.empty()) return {};

  const auto file = KORVANE_TRY(writable_review_file(root, "coverage.json"));
  std::vector<records::CoverageCell> cells;
  if (std::filesystem::exists(file)) {
    auto text = read_text_file(file);
    if (!text) return fail(text.error());
    auto parsed = records::parse_coverage_cells(*text);
    if (parsed) cells = std::move(*parsed);
    else logging::warn_unparseable_coverage(parsed.error().text());
  }
  for (const auto& area : areas) {
    for (const auto& lens : lenses) {
      // An area's excluded lenses stay without a stamp from this run even when the run completed
      // them.
      if (std::find(area.excluded_lenses.begin(), area.excluded_lenses.end(), lens) != area.excluded_lenses.end())
        continue;
      // Lens and area together are the key. A known pair is updated in place, which keeps its
      // other fields; an unknown pair is appended.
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

std::string comma_joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// The status value is the index, so the labels must stand in the enum's order, and a new status
// needs its label here or the lookup runs past the array.
std::string_view review_run_status_label(records::ReviewRunStatus status) {
  static constexpr std::array<std::string_view, 5> labels{"Pending", "Running", "Completed", "Failed", "Cancelled"};
  return labels[static_cast<std::size_t>(status)];
}

// The completed run is saved before the stamps are written. An error from stamping is therefore
// returned with the run already completed on disk, and a second call is refused as "Completed ->
// Completed".
Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  auto run = KORVANE_TRY(find_run(runs, run_id));
  // A pending run may be completed directly; it need not have been running first.
  if (!is_outstanding(run->status))
    return fail("Invalid review transition: " + std::string(review_run_status_label(run->status)) + " -> Completed");
  // One time serves both the run's completion and its coverage stamps, so the two agree.
  const std::string now = now_iso8601();
  run->status = records::ReviewRunStatus::completed;
  run->completed_at = now;
  const records::Review stored = *run;
  KORVANE_TRY(save_reviews(root, runs));
  KORVANE_TRY(stamp_coverage(root, stored, now));
  return stored;
}

Result<LegCompletion> complete_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                          std::string_view lens) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  auto run = KORVANE_TRY(find_run(runs, run_id));
  auto leg = std::find_if(run->legs.begin(), run->legs.end(), [&](const records::ReviewLeg& l) { return l.lens == lens; });
  if (leg == run->legs.end())
    return fail("Review " + run->id + " has no '" + std::string(lens) + "' leg. Its lenses are: " +
                comma_joined(run->lenses) + ".");
  if (!is_outstanding(leg->status))
    return fail("Invalid review leg transition for '" + std::string(lens) + "': " +
                std::string(review_run_status_label(leg->status)) + " -> Completed");
  const std::string now = now_iso8601();
  leg->status = records::ReviewRunStatus::completed;
  leg->completed_at = now;
  // Only a running run settles. With legs completed, failed and running, completing the third
  // leaves none outstanding and settles the run; if the run were still pending, the leg would be
  // saved but the run left as it is.
  const bool settles = run->status == records::ReviewRunStatus::running &&
                       std::none_of(run->legs.begin(), run->legs.end(),
                                    [](const records::ReviewLeg& l) { return is_outstanding(l.status); });
  const bool any_completed = std::any_of(run->legs.begin(), run->legs.end(), [](const records::ReviewLeg& l) {
    return l.status == records::ReviewRunStatus::completed;
  });
  if (settles && !any_completed) {
    run->status = records::ReviewRunStatus::failed;
    run->completed_at = now;
  }
  LegCompletion completion{*run, settles};
  // This save must come before record_review_coverage, which loads the file again: otherwise it
  // would read the leg as still open and write that back.
  KORVANE_TRY(save_reviews(root, runs));
  // The saved run is still running at this point; the call completes it, and the run it returns
  // replaces the copy taken before.
  if (settles && any_completed) completion.run = KORVANE_TRY(record_review_coverage(root, run_id));
  return completion;
}

// The run's status is not checked, so a report can be stored for a run still under way;
// finalize_review_run makes its own check before calling.
Result<records::Review> store_review_report(const std::filesystem::path& root, std::string_view run_id,
                                            std::string summary, records::ReviewReportSource source) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  auto run = KORVANE_TRY(find_run(runs, run_id));
  run->report = records::ReviewReport{std::move(summary), now_iso8601(), source};
  const records::Review stored = *run;
  KORVANE_TRY(save_reviews(root, runs));
  return stored;
}

void finalize_review_run(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                         std::string_view run_id) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return;
  // The mutex comes first and the file lock second, the order every holder of both must keep to
  // avoid a deadlock.
  auto held = state->reviews_store_mutex.lock();
  if (held.poisoned()) {
    logging::log_warn(kReviewsTarget, "Warning: reviews_store_mutex poisoned finalising " + std::string(run_id));
    return;
  }
  // The check for a report and the fallback's write are one change for other processes too.
  auto files = lock_review_files(root);
  if (!files) {
    logging::log_warn(kReviewsTarget, "Warning: failed to lock the review store finalising " + std::string(run_id),
                      {{"error", files.error()}});
    return;
  }
  auto runs = load_reviews_to_change(root);
  if (!runs) return;
  auto run = std::find_if(runs->begin(), runs->end(), [&](const records::Review& r) { return r.id == run_id; });
  // A run that already has a report is left alone, so finalising twice stores one fallback and
  // does not replace a written report.
  if (run == runs->end() || !is_terminal(run->status) || run->report) return;
  // For a completed run with two lenses this reads "This completed review covered the security,
  // performance lens(es)." and so on.
  const std::string summary = "This " + ascii_lower(review_run_status_label(run->status)) + " review covered the " +
                              comma_joined(run->lenses) + " lens(es). The review-summary agent has not written an opener.";
  // The call loads and saves its own list; `run` still points into the list loaded above, whose
  // status remains good for the check below.
  if (!store_review_report(root, run_id, summary, records::ReviewReportSource::fallback)) {
    logging::log_warn(kReviewsTarget, "Warning: failed to store fallback report for review " + std::string(run_id));
    return;
  }
  // The review-summary agent arrives with the agent launcher's review kinds;
  // until then the fallback opener stands.
  if (run->status == records::ReviewRunStatus::completed)
    logging::log_warn(kReviewsTarget, "Warning: failed to spawn review summariser for " + std::string(run_id),
                      {{"error", "the review-summary agent is not available yet"}});
}

}  // namespace korvane::reviews
