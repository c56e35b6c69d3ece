// korvane_get_review_context through the real MCP server, called as a lens
// agent of a real git project: the run's scope is resolved against the review
// checkout once it exists (the live tree before), and the lens argument is
// trimmed, a blank one counting as none.
#include "mcp/review_tools/agent_server_fixture.h"
#include "records/review/finding.h"
#include "reviews/store/review_checkout.h"
#include "reviews/store/review_store.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/git_runner.h"

namespace korvane::mcp::testing {
namespace {

class BriefingToolTest : public AgentServerTest {
 protected:
  void SetUp() override {
    worktree::testing::isolate_git_environment();
    AgentServerTest::SetUp();
    // The handler's reading of lenses with spaces or none; a lens agent's token is held to its own lens.
    connect_as_orchestrator();
  }
  void git(std::vector<std::string> args) {
    auto out = worktree::run_git(project_.path(), std::move(args), "git", {});
    ASSERT_TRUE(out) << out.error();
  }
  static records::Finding finding(std::string id, std::string lens, std::string file) {
    records::Finding f;
    f.id = id;
    f.review_id = "RUN";
    f.lens = std::move(lens);
    f.locator = {std::move(file), 1, std::nullopt, std::nullopt, "x"};
    f.assertion = "claim " + id;
    f.rationale = "r";
    f.fingerprint = "fp-" + id;
    f.first_seen_at = f.last_seen_at = "2026-01-01T00:00:00Z";
    return f;
  }
  ToolAnswer briefing(const json& lens) {
    json arguments = {{"review_id", "RUN"}};
    if (!lens.is_null()) arguments["lens"] = lens;
    return call("korvane_get_review_context", arguments);
  }
};

TEST_F(BriefingToolTest, TheBriefingFollowsTheCheckoutAndTheLens) {
  git({"init", "-q", "-b", "main"});
  support::write_text(project_.path() / "src/api/handler.rs", "fn handle() {}\n");
  support::write_text(project_.path() / ".gitignore", ".korvane-worktrees/\n");
  git({"add", "-A"});
  git({"-c", "user.name=Tester", "-c", "user.email=tester@example.com", "commit", "-q", "-m", "files"});
  const std::string head = *worktree::run_git(project_.path(), {"rev-parse", "HEAD"}, "git rev-parse", {});
  // Only in the builder's live tree, never committed.
  support::write_text(project_.path() / "src/live/draft.rs", "fn draft() {}\n");

  records::Review run;
  run.id = "RUN";
  run.scope = records::ScopePaths{{"src/api", "src/live"}};
  run.lenses = {"security", "performance"};
  run.status = records::ReviewRunStatus::running;
  run.created_at = "2026-01-01T00:00:00Z";
  run.reviewed_commit = head;
  ASSERT_TRUE(reviews::save_reviews(project_.path(), {run}));
  ASSERT_TRUE(reviews::save_findings(
      project_.path(), {finding("F1", "security", "src/api/handler.rs"), finding("F2", "security", "src/live/draft.rs"),
                        finding("F3", "performance", "src/api/handler.rs")}));

  const ToolAnswer live = briefing(" security ");
  ASSERT_FALSE(live.is_error) << live.text;
  EXPECT_NE(live.text.find("- id `F1`"), std::string::npos) << live.text;
  EXPECT_NE(live.text.find("- id `F2`"), std::string::npos) << "no checkout yet: the live tree is the base";
  EXPECT_EQ(live.text.find("- id `F3`"), std::string::npos) << "another lens";
  EXPECT_NE(live.text.find("against commit " + head.substr(0, 7) + " — "), std::string::npos);

  auto checkout = reviews::prepare_review_checkout(project_.path(), "main", std::nullopt, {});
  ASSERT_TRUE(checkout) << checkout.error();
  ASSERT_TRUE(reviews::review_base_checkout_dir(project_.path()));
  const ToolAnswer pinned = briefing("   ");
  ASSERT_FALSE(pinned.is_error) << pinned.text;
  EXPECT_NE(pinned.text.find("- id `F1`"), std::string::npos) << pinned.text;
  EXPECT_EQ(pinned.text.find("- id `F2`"), std::string::npos) << "src/live is not in the checkout";
  EXPECT_NE(pinned.text.find("- id `F3`"), std::string::npos) << "a blank lens is every lens";

  EXPECT_EQ(call("korvane_get_review_context", {{"review_id", "NOPE"}}), error("Review not found: NOPE"));
  EXPECT_EQ(call("korvane_get_review_context", json::object()), error("Missing required argument: review_id"));
}

}  // namespace
}  // namespace korvane::mcp::testing
