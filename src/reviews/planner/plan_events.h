// The front end's `korvane:review-plan-changed` event: a plan the planner
// submitted ("completed"), or the reason a planner run produced none
// ("failed"). Keys in their declared order; an emit that fails is dropped.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell.h"
#include "records/review/review_plan.h"

namespace korvane::state {
class AppState;
}

namespace korvane::review_planner {

void emit_review_plan_completed(const platform::AppHandlePtr& app, const records::ReviewPlan& plan);
void emit_review_plan_failed(const platform::AppHandlePtr& app, std::string_view plan_id, std::string_view error);

// The end of a planner run whose session is over (or whose time is up): the
// plan id leaves the submitted set, and when no plan had been accepted for it
// the run is announced as failed with `error`. True when it failed.
bool settle_planner_run(const platform::AppHandlePtr& app, state::AppState& state, std::string_view plan_id,
                        std::string_view error);

}  // namespace korvane::review_planner
