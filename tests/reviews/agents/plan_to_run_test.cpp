// A builder's request in plain words becomes a review run: the planner agent
// reads its context and submits a plan, the front end hears it, and the plan's
// scope and lenses, confirmed as they stand, start the run whose lens agent
// reports and whose summariser writes the report.
#include "base/codec/json_parse.h"
#include "review_agents_fixture.h"
#include "reviews/planner/review_planner.h"
#include "support/test_services.h"

namespace korvane::review_agents::testing {
namespace {

using records::ReviewReportSource;
using records::ReviewRunStatus;

class PlanToRun : public ReviewAgentsTest {
 protected:
  // The plan of the first "completed" plan event, once there is one.
  std::optional<json> completed_plan() {
    std::optional<json> plan;
    support::eventually([&] {
      for (const auto& event : emitted("korvane:review-plan-changed"))
        if (event.value("status", "") == "completed") plan = event["plan"];
      return plan.has_value();
    });
    return plan;
  }
};

TEST_F(PlanToRun, APlannersPlanStartsTheRunOfItsScopeAndLenses) {
  auto timings = state_->services()->monitor_timings;
  timings.review_planner_poll = 50ms;
  support::set_monitor_timings(*state_, timings);
  script("planner", json::array({tool("korvane_get_review_planner_context", json::object()),
                                 tool("korvane_submit_review_plan",
                                      {{"planId", "{plan_id}"},
                                       {"scope", {{"kind", "paths"}, {"paths", {"src"}}}},
                                       {"lenses", {"security"}},
                                       {"restatement", "Check whether the login code leaks passwords."}})}));
  script("security", lens_pass(true));
  script("summary", json::array({tool("korvane_submit_review_report",
                                      {{"review_id", "{review_id}"}, {"summary", "The login code logs passwords."}})}));

  auto planner = review_planner::start_review_planner(app_, *state_, "Does the login code leak passwords?");
  ASSERT_TRUE(planner) << planner.error();
  registered(planner->session_id);
  const auto plan = completed_plan();
  ASSERT_TRUE(plan) << "no completed plan event";
  EXPECT_EQ(plan->value("planId", ""), planner->plan_id);
  // The planner ends once it has submitted; its watcher takes the plan in and announces nothing more.
  ASSERT_TRUE(support::eventually([&] { return !in_manager(planner->session_id); }));
  // The watcher's settling takes the plan id, or announces a failure when it is not there.
  EXPECT_TRUE(support::eventually([&] { return !state_->submitted_review_plans.lock()->contains(planner->plan_id); }))
      << "the watcher left the plan id behind";
  EXPECT_EQ(emitted("korvane:review-plan-changed").size(), 1u) << "a failure followed the plan";

  // The builder confirms the plan as it stands.
  auto scope = records::deserialize_review_scope_value((*plan)["scope"]);
  ASSERT_TRUE(scope) << scope.error().message;
  const auto lenses = (*plan)["lenses"].get<std::vector<std::string>>();
  auto started = start(lenses, *scope);
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;
  ASSERT_TRUE(support::eventually([&] { return has_report(id, ReviewReportSource::agent); }))
      << "the run never got its summariser's report";
  const auto run = run_of(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->scope, *scope);
  EXPECT_EQ(run->lenses, lenses);
  EXPECT_EQ(run->status, ReviewRunStatus::completed);
  auto findings = reviews::load_findings(root_);
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ(findings->front().locator.file, "src/app.py");
}

}  // namespace
}  // namespace korvane::review_agents::testing
