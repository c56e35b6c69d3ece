// Review runs and their legs: creation, the status moves, settling, the
// reviewed base and the report.
#include "reviews/store/review_runs.h"

#include <algorithm>
#include <array>

#include "base/ids.h"
#include "base/utf8.h"
#include "base/time_text.h"
#include "platform/process_values/process_values.h"
#include "reviews/store/coverage_cells.h"
#include "reviews/store/review_store.h"

namespace korvane::reviews {
namespace {

// Keeps review runs and their lens legs as records in the review store, changing them by a locked
// load, edit and save of the whole list. change_review_run carries that cycle for most callers,
// which pass in an edit that may refuse. Ending a leg moves the leg first and then asks
// settle_review_run whether the run is over too. These calls nest and take the store lock again
// while it is held, so they rely on a lock its holder can take twice. Pending and running count as
// outstanding, and a run can settle once no leg is.
bool is_outstanding(records::ReviewRunStatus status) {
  return status == records::ReviewRunStatus::pending || status == records::ReviewRunStatus::running;
}

}  // namespace

// The iterator points into the caller's list, so it is good only while that list lives and is not
// resized. An unknown id is an error, not an end iterator, so callers can dereference a successful
// result.
Result<std::vector<records::Review>::iterator> find_review_run(std::vector<records::Review>& runs,
                                                               std::string_view id) {
  auto run = std::find_if(runs.begin(), runs.end(), [&](const records::Review& r) { return r.id == id; });
  if (run == runs.end()) return fail("Review not found: " + std::string(id));
  return run;
}

std::string comma_joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// Built from kReviewLenses on each call, so the error text below follows that list when it
// changes.
std::string review_lens_family_text() {
  return comma_joined(std::vector<std::string>(records::kReviewLenses.begin(), records::kReviewLenses.end()));
}

std::string unknown_review_lens_text(std::string_view name) {
  return "Unknown review lens '" + std::string(name) +
         "'. It must be one of the fixed lenses: " + review_lens_family_text() + ".";
}

std::string_view review_run_status_label(records::ReviewRunStatus status) {
  static constexpr std::array<std::string_view, 5> labels{"Pending", "Running", "Completed", "Failed", "Cancelled"};
  // The status value is the index, so the labels must stand in the order of the enumerators, and a
  // new status needs its label at the matching position.
  return labels[static_cast<std::size_t>(status)];
}

namespace {

// Moves a status by the run's or a leg's rules, stamping the start on a move to
// running and the end on any other; a stamp already there is kept.
template <class Stamped>
void stamp_move(Stamped& item, records::ReviewRunStatus target, const std::string& now) {
  item.status = target;
  // A leg moved from pending straight to failed therefore gets completed_at alone, and its
  // started_at stays as it was.
  auto& stamp = target == records::ReviewRunStatus::running ? item.started_at : item.completed_at;
  if (!stamp) stamp = now;
}

// A run must pass through running before it can complete or fail. Completed, failed and cancelled
// have no way out, and a move to the same status is refused.
bool run_move_allowed(records::ReviewRunStatus from, records::ReviewRunStatus to) {
  using S = records::ReviewRunStatus;
  if (from == S::pending) return to == S::running || to == S::cancelled;
  if (from == S::running) return to == S::completed || to == S::failed || to == S::cancelled;
  return false;
}

// Looser than the run's rule: a pending leg may go straight to any end, so a leg can be completed
// or failed without having been marked running.
bool leg_move_allowed(records::ReviewRunStatus from, records::ReviewRunStatus to) {
  using S = records::ReviewRunStatus;
  if (from == S::pending) return to != S::pending;
  if (from == S::running) return to == S::completed || to == S::failed || to == S::cancelled;
  return false;
}

std::string move_text(records::ReviewRunStatus from, records::ReviewRunStatus to) {
  return std::string(review_run_status_label(from)) + " -> " + std::string(review_run_status_label(to));
}

// Load, change the one run, save, and hand back a copy of it.
template <class Change>
Result<records::Review> change_review_run(const std::filesystem::path& root, std::string_view run_id, Change change) {
  // The lock is held from before the load until after the save. Taken any later, a change saved by
  // another holder in between would be overwritten by this list.
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  auto run = KORVANE_TRY(find_review_run(runs, run_id));
  // A refusal from change returns here, before the save, so the stored records stay as they were.
  KORVANE_TRY(change(*run));
  const records::Review changed = *run;
  KORVANE_TRY(save_reviews(root, runs));
  return changed;
}

Result<LegCompletion> end_review_leg(const std::filesystem::path& root, std::string_view run_id, std::string_view lens,
                                     records::ReviewRunStatus target) {
  // One change for other processes too, from the leg's move to the run's settling.
  auto held = KORVANE_TRY(lock_review_files(root));
  const records::Review moved = KORVANE_TRY(transition_review_leg(root, run_id, lens, target));
  auto settled = KORVANE_TRY(settle_review_run(root, run_id));
  // The settled record replaces moved because moved was copied before settling and would still
  // show the run as running.
  if (settled) return LegCompletion{std::move(*settled), true};
  return LegCompletion{moved, false};
}

}  // namespace

Result<records::Review> create_review_run(const std::filesystem::path& root, records::ReviewScope scope,
                                          std::vector<std::string> lenses, records::ReviewTrigger trigger) {
  records::Review run;
  run.created_at = now_iso8601();
  // Reads lenses, so it must stay ahead of the move into run.lenses below. The legs keep the order
  // of the names: two lenses give two legs.
  for (const auto& lens : lenses) run.legs.push_back(records::ReviewLeg{.lens = lens});
  run.id = new_ulid();
  run.scope = std::move(scope);
  run.lenses = std::move(lenses);
  run.trigger = trigger;
  run.owner_device = local_device_id();
  // The record is filled in before the lock is taken, so the lock covers just the load, the append
  // and the save.
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  runs.push_back(run);
  KORVANE_TRY(save_reviews(root, runs));
  return run;
}

Result<records::Review> transition_review_run(const std::filesystem::path& root, std::string_view run_id,
                                              records::ReviewRunStatus target) {
  return change_review_run(root, run_id, [&](records::Review& run) -> Result<void> {
    // The check reads the status loaded under the lock, so when two callers try to end the same
    // run, the second is refused.
    if (!run_move_allowed(run.status, target))
      return fail("Invalid review transition: " + move_text(run.status, target));
    stamp_move(run, target, now_iso8601());
    return {};
  });
}

Result<records::Review> transition_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                              std::string_view lens, records::ReviewRunStatus target) {
  return change_review_run(root, run_id, [&](records::Review& run) -> Result<void> {
    auto leg =
        std::find_if(run.legs.begin(), run.legs.end(), [&](const records::ReviewLeg& l) { return l.lens == lens; });
    if (leg == run.legs.end())
      return fail("Review " + run.id + " has no '" + std::string(lens) +
                  "' leg. Its lenses are: " + comma_joined(run.lenses) + ".");
    if (!leg_move_allowed(leg->status, target))
      return fail("Invalid review leg transition for '" + std::string(lens) + "': " + move_text(leg->status, target));
    stamp_move(*leg, target, now_iso8601());
    return {};
  });
}

Result<std::optional<records::Review>> settle_review_run(const std::filesystem::path& root, std::string_view run_id) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Review> runs = KORVANE_TRY(load_reviews_to_change(root));
  // A copy of the run as loaded; the calls at the end load and save the list themselves, so this
  // one is used for deciding and is not written back.
  const records::Review run = *KORVANE_TRY(find_review_run(runs, run_id));
  const bool ended = std::none_of(run.legs.begin(), run.legs.end(),
                                  [](const records::ReviewLeg& l) { return is_outstanding(l.status); });
  // none_of is true for an empty list, so a run without legs needs its own test or it would be
  // settled as failed at once. The status test keeps a run that has already ended from being
  // settled twice.
  if (run.status != records::ReviewRunStatus::running || run.legs.empty() || !ended)
    return std::optional<records::Review>();
  const bool any_completed = std::any_of(run.legs.begin(), run.legs.end(), [](const records::ReviewLeg& l) {
    return l.status == records::ReviewRunStatus::completed;
  });
  // One completed leg is enough: completed plus failed goes on to coverage, while failed plus
  // cancelled, or all cancelled, makes the run failed.
  if (any_completed) return std::optional(KORVANE_TRY(record_review_coverage(root, run_id)));
  return std::optional(KORVANE_TRY(transition_review_run(root, run_id, records::ReviewRunStatus::failed)));
}

Result<LegCompletion> complete_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                          std::string_view lens) {
  return end_review_leg(root, run_id, lens, records::ReviewRunStatus::completed);
}

Result<LegCompletion> fail_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                      std::string_view lens) {
  return end_review_leg(root, run_id, lens, records::ReviewRunStatus::failed);
}

Result<records::Review> stamp_reviewed_base(const std::filesystem::path& root, std::string_view run_id,
                                            std::string_view commit, std::optional<std::string_view> branch) {
  const std::string trimmed_commit(trim_white_space(commit));
  // Refused before the lock is taken, so a blank commit never replaces one already recorded.
  if (trimmed_commit.empty()) return fail(std::string("A reviewed commit cannot be blank."));
  std::optional<std::string> trimmed_branch;
  if (branch) trimmed_branch = std::string(trim_white_space(*branch));
  return change_review_run(root, run_id, [&](records::Review& run) -> Result<void> {
    // Setting the commit also decides how the briefing treats this run's findings: while open they
    // count as anchored and are listed for re-validation.
    run.reviewed_commit = trimmed_commit;
    // An absent and a blank branch both clear the stored one, so a branch from an earlier stamp
    // does not stay beside a new commit.
    if (trimmed_branch && !trimmed_branch->empty())
      run.reviewed_branch = *trimmed_branch;
    else
      run.reviewed_branch.reset();
    return {};
  });
}

Result<records::Review> store_review_report(const std::filesystem::path& root, std::string_view run_id,
                                            std::string summary, records::ReviewReportSource source) {
  // A report already there is replaced, whatever the run's status. The edit moves summary out,
  // which works because change_review_run calls it at most once.
  return change_review_run(root, run_id, [&](records::Review& run) -> Result<void> {
    run.report = records::ReviewReport{std::move(summary), now_iso8601(), source};
    return {};
  });
}

}  // namespace korvane::reviews
