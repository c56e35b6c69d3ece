// Plan events sent straight through the shell's emitter, in the record's key order.
#include "reviews/planner/plan_events.h"

#include "base/codec/record.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "reviews/planner/planner_texts.h"
#include "store/state/state.h"

namespace korvane::review_planner {
namespace {

// Announces how a planner run ended, as one compact JSON event for either outcome. Completed and
// failed plans share this emitter, which does nothing without an app handle; settling a run goes
// through it only when no plan was submitted.
void emit_plan_event(const platform::AppHandlePtr& app, const records::ReviewPlanEvent& event) {
  if (app) emit_json_text_now(app, std::string(kReviewPlanChangedEvent), codec::to_compact(event));
}

}  // namespace

void emit_review_plan_completed(const platform::AppHandlePtr& app, const records::ReviewPlan& plan) {
  emit_plan_event(app, records::ReviewPlanEvent::completed(plan));
}

void emit_review_plan_failed(const platform::AppHandlePtr& app, std::string_view plan_id, std::string_view error) {
  emit_plan_event(app, records::ReviewPlanEvent::failed(std::string(plan_id), std::string(error)));
}

bool settle_planner_run(const platform::AppHandlePtr& app, state::AppState& state, std::string_view plan_id,
                        std::string_view error) {
  // Taking the id also removes it. If the plan was submitted, the run ends here with no failure
  // event and false is returned.
  if (state.take_submitted_review_plan(plan_id)) return false;
  emit_review_plan_failed(app, plan_id, error);
  return true;
}

}  // namespace korvane::review_planner
