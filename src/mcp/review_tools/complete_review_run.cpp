// korvane_complete_review_run and korvane_submit_review_report: a lens agent
// ends its lens's pass (the run settling with the last one), and the
// review-summary agent stores the opener of the settled run's report.
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/review_tools/review_store_access.h"
#include "mcp/review_tools/review_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "reviews/agents/review_finalize.h"
#include "reviews/store/coverage_cells.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"

namespace korvane::mcp {
namespace {

// Both handlers open the review store first, which takes its lock, then read their arguments and
// turn any error into a failed outcome. complete_review_run leaves the record work to settle and
// builds its answer while the lock is held; only after a success does it release the lock and
// start finalisation. submit_review_report keeps the lock until it returns, so its checks and its
// write happen under one hold.
constexpr std::size_t kLongestReportSummary = 2000;

std::string completion_time(const records::Review& run) { return run.completed_at.value_or("(unknown)"); }

// The answer of a settled leg or run, or the error; nothing is finalised on an error.
Result<std::string> settle(const std::filesystem::path& root, const std::string& review_id,
                           std::optional<std::string> lens) {
  // This list only decides which case applies. The answers below are built from the record each
  // completing call returns, since `run` still shows the state before the write.
  std::vector<records::Review> runs = KORVANE_TRY(reviews::load_reviews(root));
  auto run = std::find_if(runs.begin(), runs.end(), [&](const records::Review& r) { return r.id == review_id; });
  if (run == runs.end()) return fail("Review not found: " + review_id);
  // A run without legs is completed as a whole, and a `lens` given for it is ignored.
  if (run->legs.empty()) {
    const records::Review completed = KORVANE_TRY(reviews::record_review_coverage(root, review_id));
    return "Review run " + completed.id + " completed at " + completion_time(completed) + ".";
  }
  // With one leg the lens can be inferred. With two or more a guess could end another agent's
  // pass, so the call is refused before anything is written.
  if (!lens) {
    if (run->legs.size() > 1)
      return fail("Review run " + run->id + " has several lenses (" + reviews::comma_joined(run->lenses) +
                  "), so `lens` is required — name the one you just finished. Nothing was settled.");
    lens = run->legs.front().lens;
  }
  const reviews::LegCompletion done = KORVANE_TRY(reviews::complete_review_leg(root, review_id, *lens));
  if (done.settled_now)
    return "The " + *lens + " leg completed and it was the last one outstanding, so review run " + done.run.id +
           " settled as " + std::string(reviews::review_run_status_label(done.run.status)) + " at " +
           completion_time(done.run) + ".";
  std::vector<std::string> outstanding;
  // Pending and running legs are the ones still awaited: with A in another status, B running and C
  // pending, the answer names B and C.
  for (const auto& leg : done.run.legs)
    if (leg.status == records::ReviewRunStatus::pending || leg.status == records::ReviewRunStatus::running)
      outstanding.push_back(leg.lens);
  return "The " + *lens + " leg of review run " + done.run.id +
         " completed. Still outstanding: " + reviews::comma_joined(outstanding) + ".";
}

}  // namespace

ToolOutcome complete_review_run(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto store = open_review_store(app);
  if (!store) return fail(store.error());
  auto review_id = required_string_arg(arguments, "review_id");
  if (!review_id) return fail(review_id.error());
  std::optional<std::string> lens;
  if (auto given = optional_string_arg(arguments, "lens")) {
    // A blank `lens` such as "  " counts as not given. The trimmed view is copied because the
    // string has to outlive this block.
    const std::string_view trimmed = trim_white_space(*given);
    if (!trimmed.empty()) lens = std::string(trimmed);
  }
  auto answer = settle(store->root, *review_id, std::move(lens));
  if (!answer) return fail(answer.error());
  // Finalisation takes the store's lock itself.
  store->held.unlock();
  // Runs after every successful call, also while other legs are outstanding. The answer was built
  // before it and does not reflect its result.
  review_agents::finalize_review_run(app, store->root, *review_id);
  return tool_text_result(std::move(*answer));
}

ToolOutcome submit_review_report(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto store = open_review_store(app);
  if (!store) return fail(store.error());
  auto review_id = required_string_arg(arguments, "review_id");
  if (!review_id) return fail(review_id.error());
  auto summary = required_string_arg(arguments, "summary");
  if (!summary) return fail(summary.error());
  const std::string trimmed(trim_white_space(*summary));
  if (trimmed.empty())
    return fail("A review report summary must not be empty. Write a short plain-language opener and resubmit.");
  // The limit counts characters while size() counts bytes, so the sizes are compared only to see
  // whether truncation cut something. A text of 2000 two-byte characters gives 4000 on both sides
  // and passes; one more gives 4000 < 4002 and is refused.
  if (truncate_chars(trimmed, kLongestReportSummary).size() < trimmed.size())
    return fail("A review report summary must be at most " + std::to_string(kLongestReportSummary) +
                " characters — it is the opener, not the full report. Shorten it and resubmit.");
  auto run = reviews::store_review_report(store->root, *review_id, trimmed, records::ReviewReportSource::agent);
  if (!run) return fail(run.error());
  return tool_text_result("Report summary stored for review run " + run->id + ". It now opens the run's report.");
}

}  // namespace korvane::mcp
