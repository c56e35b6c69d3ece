// A review run end to end through korvane's command surface with the real agent
// CLI: the security lens's agent works in the read-only review checkout, reads
// its briefing, reports a finding and ends its leg over korvane's MCP server;
// the settled run's summariser agent writes the report; both agents are
// stopped by their monitors once their work is recorded.
#include <gtest/gtest.h>

#include <functional>

#include "road_fixture.h"

namespace korvane::main_road::testing {
namespace {

class ReviewRoadTest : public MainRoadTest {
 protected:
  json review_of(const std::string& id) {
    for (const auto& review : ok("list_reviews"))
      if (review.value("id", "") == id) return review;
    return json();
  }
  // The run once `reached` holds of it, or at once when an agent's first turn
  // went out without korvane's tools; the last reading either way. An agent's
  // last call is read from the run, not from its model: its monitor stops it
  // as soon as that call's work is recorded, which on a loaded machine comes
  // before the CLI hands the call's answer back to the model.
  json await_review(const std::string& id, const std::function<bool(const json&)>& reached) {
    json review;
    support::eventually(
        [&] {
          review = review_of(id);
          return reached(review) || !first_turns_->lacking().empty();
        },
        limits_.agent_turns);
    return review;
  }
  static std::string leg_status(const json& review) {
    const json legs = review.value("legs", json::array());
    return legs.empty() ? "" : legs[0].value("status", "");
  }
  static std::string report_source(const json& review) {
    return review.value("report", json::object()).value("source", "");
  }
  // A last call whose answer did reach the model must have succeeded there too.
  void expect_no_error_if_answered(std::string_view script, std::size_t turn, const std::string& id) {
    const auto result = model_->tool_result(scripted_call_id(script, turn, id));
    if (result) {
      EXPECT_FALSE(result->value("is_error", false)) << script << " turn " << turn << ": " << result->dump();
    }
  }
};

TEST_F(ReviewRoadTest, ASecurityReviewGoesFromStartToItsAgentsSummary) {
  // The server runs from start-up on, as the application starts it: the
  // initialisation's set-up agents already work through its tools.
  start_mcp_server();
  if (HasFatalFailure()) return;
  ok("open_project", {{"path", repo_.string()}});
  ok("init_korvane", {{"path", repo_.string()}});
  // The builder waits on the setting-up view until the project's set-up has settled.
  await_project_setup();
  const fs::path checkout = repo_ / ".korvane-worktrees" / ".review-base";
  ASSERT_TRUE(support::seed_agent_cli_home(home_, std::vector<fs::path>{checkout, repo_}));

  const json started =
      ok("start_review_run",
         {{"scope", {{"kind", "paths"}, {"paths", {"src"}}}}, {"lenses", {"security"}}, {"trigger", "manual"}});
  const std::string id = started.value("reviewId", "");
  ASSERT_FALSE(id.empty()) << started.dump();
  ASSERT_EQ(started["sessions"].size(), 1u) << started.dump();
  EXPECT_TRUE(fs::exists(checkout / "src" / "main.txt")) << "the run reviews the pinned checkout";

  const std::string briefing = expect_call_succeeded("reviews.security_lens", 0, id);
  EXPECT_NE(briefing.find("## Prior Open Findings"), std::string::npos) << briefing;
  expect_call_succeeded("reviews.security_lens", 1, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();
  // The lens ends its leg with its last call.
  json review = await_review(id, [](const json& run) { return leg_status(run) == "completed"; });
  EXPECT_EQ(leg_status(review), "completed") << review.dump() << first_turns_->lacking();
  expect_no_error_if_answered("reviews.security_lens", 2, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();

  // The settled run's summariser replaces the fallback report with its own.
  review = await_review(id, [](const json& run) { return report_source(run) == "agent"; });
  EXPECT_EQ(report_source(review), "agent") << review.dump() << first_turns_->lacking();
  expect_no_error_if_answered("reviews.summary", 0, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();
  EXPECT_EQ(review.value("status", ""), "completed") << review.dump();
  EXPECT_EQ(leg_status(review), "completed") << review.dump();
  EXPECT_EQ(review["report"].value("summary", ""),
            "One high-severity security finding deserves a look: the greeting prints names unescaped.");

  const json findings = ok("list_findings");
  ASSERT_EQ(findings.size(), 1u) << findings.dump();
  EXPECT_EQ(findings[0].value("lens", ""), "security");
  EXPECT_EQ(findings[0].value("status", ""), "open");

  // Both agents are gone once their work is recorded: the monitors stop them if they linger.
  EXPECT_TRUE(support::eventually([&] { return live_sessions() == 0; }, limits_.agent_exit))
      << live_sessions() << " sessions still live";
  EXPECT_TRUE(support::eventually([&] { return agent_processes_left().empty(); }, limits_.agent_exit));
}

}  // namespace
}  // namespace korvane::main_road::testing
