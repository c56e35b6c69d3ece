// The two announcements of a review planner run.
#include "records/review/review_plan.h"

#include <utility>

namespace korvane::records {

// Builds the two events so that the status always agrees with the one optional member that is set.
ReviewPlanEvent ReviewPlanEvent::completed(ReviewPlan plan) {
  ReviewPlanEvent event;
  // Copied before the move below, which leaves plan.plan_id with an unspecified value.
  event.plan_id = plan.plan_id;
  event.status = ReviewPlanStatus::completed;
  event.plan = std::move(plan);
  return event;
}

ReviewPlanEvent ReviewPlanEvent::failed(std::string plan_id, std::string error) {
  ReviewPlanEvent event;
  event.plan_id = std::move(plan_id);
  event.status = ReviewPlanStatus::failed;
  event.error = std::move(error);
  return event;
}

}  // namespace korvane::records
