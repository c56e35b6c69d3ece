// Starting the review planner: one short agent run per builder request, which
// fetches its context and submits one plan over MCP. The start returns once
// the agent is launched, registered and watched; the outcome reaches the
// front end later as `korvane:review-plan-changed`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.h"
#include "base/codec/record.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::review_planner {

struct ReviewPlannerStarted {
  std::string session_id;  // the agent's terminal session
  std::string plan_id;     // a new upper-case ULID, the session's owner and the plan's id
  bool operator==(const ReviewPlannerStarted&) const = default;
};

// What a start may be given in place of its own steps (tests replace them):
// the maker of the plan id (new_ulid) and the starter of the watcher of a
// registered session (start_review_planner_watch). Empty: the own step.
struct PlannerStartSteps {
  std::function<std::string()> new_plan_id;
  std::function<Result<void>(const platform::AppHandlePtr& app, const std::string& plan_id,
                             const std::string& session_id)>
      start_watch;
};

// "A review request cannot be empty." for a blank `text`; current_repo_path's
// error; the spawn's, "Failed to lock PTY manager: …" and the live-session
// limit's errors. A watcher that cannot start fails the start with its error:
// the agent is killed and its plan announced as failed, as for a dead session.
Result<ReviewPlannerStarted> start_review_planner(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view text, const PlannerStartSteps& steps = {});

}  // namespace korvane::review_planner

namespace korvane::codec {

template <>
struct Spec<review_planner::ReviewPlannerStarted> {
  using R = review_planner::ReviewPlannerStarted;
  static constexpr std::string_view name = "ReviewPlannerStarted";
  static inline const auto fields = std::tuple{
      req("sessionId", &R::session_id),
      req("planId", &R::plan_id),
  };
};

}  // namespace korvane::codec
