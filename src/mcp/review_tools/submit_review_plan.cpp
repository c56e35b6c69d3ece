// korvane_submit_review_plan and korvane_submit_taxonomy: the planner's one
// plan handed to the front end for the builder to confirm, and the curator's
// area list merged into the stored review map.
#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "mcp/review_tools/review_store_access.h"
#include "mcp/review_tools/review_tools.h"
#include "records/review/review_plan.h"
#include "reviews/planner/plan_events.h"
#include "reviews/store/taxonomy_store.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

// The outcome's JSON is only informative for the curator: a failure to write
// it never fails a submission that is already saved.
std::string outcome_json(const reviews::TaxonomyMergeOutcome& outcome) {
  try {
    return reviews::serialize_taxonomy_merge_outcome(outcome);
  } catch (const std::exception&) {
    return "(failed to serialize merge outcome)";
  }
}

}  // namespace

// The planner's own event, so that "completed" and "failed" share one form.
void emit_review_plan_completed(const platform::AppHandlePtr& app, const records::ReviewPlan& plan) {
  review_planner::emit_review_plan_completed(app, plan);
}

ToolOutcome submit_review_plan(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto access = review_store_access(app);
  if (!access) return fail(access.error());
  auto plan = codec::from_value<records::ReviewPlan>(arguments);
  if (!plan) return fail("Invalid review plan: " + plan.error().message);
  if (auto valid = reviews::validate_review_plan(access->root, *plan); !valid) return fail(valid.error());
  access->state->record_submitted_review_plan(plan->plan_id);
  emit_review_plan_completed(app, *plan);
  return tool_text_result("Review plan " + plan->plan_id + " accepted with " + std::to_string(plan->lenses.size()) +
                          " lens(es). The builder confirms and edits it before any review starts.");
}

ToolOutcome submit_taxonomy(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto access = review_store_access(app);
  if (!access) return fail(access.error());
  auto proposal = codec::from_value<reviews::TaxonomyProposal>(arguments);
  if (!proposal) return fail("Invalid taxonomy proposal: " + proposal.error().message);
  auto held = lock_review_store(*access->state);
  if (!held) return fail(held.error());
  auto stored = reviews::load_taxonomy(access->root);
  if (!stored) return fail(stored.error());
  if (auto valid = reviews::validate_taxonomy_proposal(*proposal); !valid) return fail(valid.error());
  auto [taxonomy, outcome] =
      reviews::apply_taxonomy_proposal(stored->value_or(records::empty_taxonomy()), *proposal, now_iso8601());
  if (auto saved = reviews::save_taxonomy(access->root, taxonomy); !saved) return fail(saved.error());
  const std::string summary = reviews::taxonomy_merge_summary(outcome);
  if (auto recorded = reviews::record_curator_submission(access->root / ".korvane", summary); !recorded)
    logging::log_warn("korvane_lib::reviews", "[korvane_submit_taxonomy] failed to record curator submission",
                      {{"error", recorded.error()}});
  return tool_text_result("Taxonomy submission merged: " + summary + ". The map now has " +
                          std::to_string(taxonomy.areas.size()) + " area(s).\n\n" + outcome_json(outcome));
}

}  // namespace korvane::mcp
