// Review runs and their legs in reviews.jsonl: creation, the status moves, a
// run's settling when its last leg ends, the reviewed base and the report.
// All are called with reviews_store_mutex held; each takes the store's keyed
// lock (lock_review_files) around its change. A settled run's finalisation,
// which starts an agent, lives with the review agents (review_agents/).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/review/review.h"

namespace korvane::reviews {

// The texts joined with ", ", as the review texts list lenses.
std::string comma_joined(const std::vector<std::string>& texts);

// "security, performance, architecture, refactor": the fixed lens family as the texts name it.
std::string review_lens_family_text();

// "Unknown review lens '{name}'. It must be one of the fixed lenses: {family}."
std::string unknown_review_lens_text(std::string_view name);

// The run with that id in the list: "Review not found: {id}".
Result<std::vector<records::Review>::iterator> find_review_run(std::vector<records::Review>& runs, std::string_view id);

// "Pending", "Running", "Completed", "Failed", "Cancelled".
std::string_view review_run_status_label(records::ReviewRunStatus status);

struct LegCompletion {
  records::Review run;
  bool settled_now = false;
};

// Every operation loads reviews.jsonl, changes one run, saves the list whole
// and answers a copy of the run; "Review not found: {id}" when no run has the id.

// A new pending run with one pending leg per lens, in order, under a new id.
Result<records::Review> create_review_run(const std::filesystem::path& root, records::ReviewScope scope,
                                          std::vector<std::string> lenses, records::ReviewTrigger trigger);

// pending -> running or cancelled; running -> completed, failed or cancelled;
// otherwise "Invalid review transition: {from} -> {to}". A move to running
// stamps startedAt, any other completedAt, never over an earlier stamp.
Result<records::Review> transition_review_run(const std::filesystem::path& root, std::string_view run_id,
                                              records::ReviewRunStatus target);

// A leg moves from pending to any other status and from running to a terminal
// one; "Review {id} has no '{lens}' leg. Its lenses are: {lenses}." and
// "Invalid review leg transition for '{lens}': {from} -> {to}". The run is untouched.
Result<records::Review> transition_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                              std::string_view lens, records::ReviewRunStatus target);

// A running run whose legs have all ended: completed with its coverage when a
// leg completed, else failed. None (nothing written) when it is not ready.
Result<std::optional<records::Review>> settle_review_run(const std::filesystem::path& root, std::string_view run_id);

// The leg ended, then the run settled when it can: `settled_now` tells which
// run came back. A failure of the settling leaves the leg's change saved.
Result<LegCompletion> complete_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                          std::string_view lens);
Result<LegCompletion> fail_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                      std::string_view lens);

// Records the commit and branch the run reviews (both trimmed); a blank branch
// or none removes an earlier one. "A reviewed commit cannot be blank." before
// anything is read.
Result<records::Review> stamp_reviewed_base(const std::filesystem::path& root, std::string_view run_id,
                                            std::string_view commit, std::optional<std::string_view> branch);

// Replaces the run's report with {summary, now, source}.
Result<records::Review> store_review_report(const std::filesystem::path& root, std::string_view run_id,
                                            std::string summary, records::ReviewReportSource source);

}  // namespace korvane::reviews
