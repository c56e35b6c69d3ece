// korvane_report_finding and korvane_report_validation_outcome: a lens agent's
// finding recorded in the ledger after its location is held against the
// run's pinned commit, and its re-check of an earlier finding stamped.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "base/logging/log.h"
#include "agents/tokens/agent_binding.h"
#include "mcp/review_tools/review_store_access.h"
#include "mcp/review_tools/review_tools.h"
#include "reviews/store/finding_ledger.h"
#include "reviews/store/finding_location.h"
#include "reviews/store/review_store.h"

namespace korvane::mcp {

// Both handlers take the same path: open the store with its lock, decode the arguments through the
// Spec tables, load the runs, check that the named run exists, and only then write to the ledger.
// A refusal on the way therefore leaves the ledger untouched, and the lock covers the reading of
// the runs as well as the write. report_finding also checks the location before it writes.
// report_validation_outcome works out the caller's lens before it opens the store and hands it to
// the ledger.
struct ReportValidationArgs {
  std::string review_id;
  std::string finding_id;
  // Not a default for callers: the Spec marks `outcome` as required, so a decoded report carries
  // the value that was given.
  records::ValidationOutcome outcome = records::ValidationOutcome::confirmed;
  std::optional<std::string> note;
};

}  // namespace korvane::mcp

namespace korvane::codec {

// The tool's arguments; an agent never gives the fingerprint, the ledger computes it.
template <>
struct Spec<reviews::FindingReport> {
  using R = reviews::FindingReport;
  static constexpr std::string_view name = "ReportFindingArgs";
  // All seven members are required, so a report lacking one is refused at decoding, before the
  // runs are loaded.
  static inline const auto fields = std::tuple{
      req("review_id", &R::review_id),   req("lens", &R::lens),       req("severity", &R::severity),
      req("confidence", &R::confidence), req("locator", &R::locator), req("assertion", &R::assertion),
      req("rationale", &R::rationale),
  };
};

template <>
struct Spec<mcp::ReportValidationArgs> {
  using R = mcp::ReportValidationArgs;
  static constexpr std::string_view name = "ReportValidationArgs";
  static inline const auto fields = std::tuple{
      req("review_id", &R::review_id),
      req("finding_id", &R::finding_id),
      req("outcome", &R::outcome),
      opt("note", &R::note),
  };
};

}  // namespace korvane::codec

namespace korvane::mcp {
namespace {

constexpr std::string_view kReviewsTarget = "korvane_lib::reviews";

// Every outcome other than confirmed reads as NotReproduced, so a new enumerator needs its own
// case here.
std::string_view outcome_label(records::ValidationOutcome outcome) {
  return outcome == records::ValidationOutcome::confirmed ? "Confirmed" : "NotReproduced";
}

// Chooses the wording of the answer only; the ledger has already decided the status when this is
// asked.
bool resolved_by_a_person(records::FindingStatus status) {
  return status == records::FindingStatus::dismissed || status == records::FindingStatus::wont_fix;
}

// A finding or a re-check is stored under its run: one naming no run would
// sit in the ledger with nothing to report it.
std::optional<std::string> missing_run(const std::vector<records::Review>& runs, const std::string& review_id) {
  // The id must match exactly. An empty list of runs gives the same "not found" text as an unknown
  // id.
  const bool known = std::any_of(runs.begin(), runs.end(), [&](const records::Review& r) { return r.id == review_id; });
  if (known) return std::nullopt;
  return "Review not found: " + review_id;
}

// The rejection text when the run is pinned to a commit that contradicts the location.
std::optional<std::string> location_rejection(const std::filesystem::path& root,
                                              const std::vector<records::Review>& runs,
                                              const reviews::FindingReport& report) {
  auto run = std::find_if(runs.begin(), runs.end(), [&](const records::Review& r) { return r.id == report.review_id; });
  // An empty result means no objection, so a run without a pinned commit accepts the location
  // unchecked. The test against end() guards the dereference; an unknown run is reported by
  // missing_run.
  if (run == runs.end() || !run->reviewed_commit) return std::nullopt;
  // The path is resolved on a copy, for the check and the log line. The report itself keeps the
  // path the agent gave, and that is what record_finding receives.
  records::Locator locator = report.locator;
  locator.file = reviews::resolve_review_base_path(root, locator.file);
  auto rejection = reviews::verify_finding_excerpt(root, *run->reviewed_commit, locator);
  if (rejection)
    logging::log_warn(kReviewsTarget, "[reviews] rejected a finding whose locator the reviewed commit contradicts",
                      {{"review_id", report.review_id}, {"file", locator.file}});
  return rejection;
}

}  // namespace

ToolOutcome report_finding(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto store = open_review_store(app);
  if (!store) return fail(store.error());
  auto report = codec::from_value<reviews::FindingReport>(arguments);
  if (!report) return fail("Invalid finding report: " + report.error().message);
  auto runs = reviews::load_reviews(store->root);
  if (!runs) return fail(runs.error());
  // This has to come before location_rejection, which raises no objection for a run it cannot
  // find.
  if (auto missing = missing_run(*runs, report->review_id)) return fail(*missing);
  if (auto rejection = location_rejection(store->root, *runs, *report)) return fail(*rejection);

  // The returned finding carries the ledger's status, which may come from an earlier record. A
  // report matching a dismissed finding comes back as dismissed and gets the suppressed answer
  // below, which is still a successful result and not an error.
  auto finding = reviews::record_finding(store->root, *report);
  if (!finding) return fail(finding.error());
  const std::string status(records::finding_status_label(finding->status));
  if (resolved_by_a_person(finding->status))
    return tool_text_result(
        "This finding is SUPPRESSED: it matches an existing record a person already resolved "
        "(status " +
        status +
        "). It was NOT reopened — its last-seen time was refreshed but "
        "the status stands, so do not re-report it. (id " +
        finding->id + ", fingerprint " + finding->fingerprint + ")");
  return tool_text_result("Finding recorded (status " + status + ", id " + finding->id + ", fingerprint " +
                          finding->fingerprint + ").");
}

ToolOutcome report_validation_outcome(const platform::AppHandlePtr& app, const nlohmann::json& arguments,
                                      const RequestAccess& access) {
  // The run is held to the token at the door; the finding's lens only here,
  // where the finding is read. Other callers (the orchestrator) may stamp any.
  std::optional<std::string_view> validator_lens;
  if (access.access == Access::agent && access.agent) {
    // An agent without a lens is turned away here, before the store's lock is taken.
    if (!access.agent->lens)
      return fail(
          "Owner access denied: this agent session owns no review lens and may not call "
          "'korvane_report_validation_outcome'.");
    // This view borrows the string inside `access`, so it stays valid only as long as the caller's
    // RequestAccess does.
    validator_lens = *access.agent->lens;
  }
  auto store = open_review_store(app);
  if (!store) return fail(store.error());
  auto report = codec::from_value<ReportValidationArgs>(arguments);
  if (!report) return fail("Invalid validation outcome report: " + report.error().message);
  auto runs = reviews::load_reviews(store->root);
  if (!runs) return fail(runs.error());
  if (auto missing = missing_run(*runs, report->review_id)) return fail(*missing);
  // An empty validator_lens stands for a caller that is not held to one lens.
  auto finding = reviews::record_finding_validation(store->root, report->finding_id, report->review_id, report->outcome,
                                                    report->note, validator_lens);
  if (!finding) return fail(finding.error());
  // The outcome is echoed from the request, while the status is read from the finding the ledger
  // returned.
  return tool_text_result("Re-validation recorded for finding " + finding->id + " (outcome " +
                          std::string(outcome_label(report->outcome)) + "). Lifecycle status is unchanged (" +
                          std::string(records::finding_status_label(finding->status)) + ").");
}

}  // namespace korvane::mcp
