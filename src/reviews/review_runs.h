// Review runs moving to their end: one lens's leg completed (the run settling
// when it was the last one outstanding), the covered cells stamped, the
// report's opener stored, and a settled run finalised. All but the last are
// called with reviews_store_mutex held; finalize_review_run takes it itself.
// Each takes the store's keyed lock (lock_review_files) around its change.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "records/review/review.h"

namespace korvane::reviews {

// The texts joined with ", ", as the review texts list lenses.
std::string comma_joined(const std::vector<std::string>& texts);

// "Pending", "Running", "Completed", "Failed", "Cancelled".
std::string_view review_run_status_label(records::ReviewRunStatus status);

struct LegCompletion {
  records::Review run;
  bool settled_now = false;
};

// "Review not found: {id}", "Review {id} has no '{lens}' leg. Its lenses are:
// {lenses}.", "Invalid review leg transition for '{lens}': {from} -> {to}".
// The run settles as completed (with coverage) when a leg completed, else failed.
Result<LegCompletion> complete_review_leg(const std::filesystem::path& root, std::string_view run_id,
                                          std::string_view lens);

// Marks the run completed now ("Invalid review transition: {from} -> {to}")
// and stamps the coverage cells of the areas its scope covers for its
// completed lenses (all its lenses when it has no legs).
Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id);

// Replaces the run's report with {summary, now, source}.
Result<records::Review> store_review_report(const std::filesystem::path& root, std::string_view run_id,
                                            std::string summary, records::ReviewReportSource source);

// For a terminal run without a report: a fallback report, and for a completed
// run the review-summary agent. Problems are logged, never returned.
void finalize_review_run(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                         std::string_view run_id);

}  // namespace korvane::reviews
