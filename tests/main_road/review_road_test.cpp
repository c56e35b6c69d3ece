// A review run end to end through korvane's command surface with the real agent
// CLI: the security lens's agent works in the read-only review checkout, reads
// its briefing, reports a finding and ends its leg over korvane's MCP server;
// the settled run's summariser agent writes the report; both agents are
// stopped by their monitors once their work is recorded.
#include <gtest/gtest.h>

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
  expect_call_succeeded("reviews.security_lens", 2, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();

  // The settled run's summariser replaces the fallback report with its own.
  expect_call_succeeded("reviews.summary", 0, id);
  ASSERT_FALSE(HasFailure()) << terminal_output() << requests_seen();
  json review;
  EXPECT_TRUE(support::eventually(
      [&] {
        review = review_of(id);
        return review.value("report", json::object()).value("source", "") == "agent";
      },
      limits_.agent_turns))
      << review.dump();
  EXPECT_EQ(review.value("status", ""), "completed") << review.dump();
  EXPECT_EQ(review["legs"][0].value("status", ""), "completed") << review.dump();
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
