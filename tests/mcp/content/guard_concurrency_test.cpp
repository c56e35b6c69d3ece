// The stage-ownership guard records its refusal under the task files' lock,
// also for the one stage-bound tool the dispatcher does not serialise per task
// (korvane_submit_scope_questions): a write tool of the same task running at
// the same time loses nothing, and state.json always parses.
#include <thread>

#include "content_fixture.h"

namespace korvane::mcp::testing {
namespace {

class GuardConcurrency : public ContentTest {};

TEST_F(GuardConcurrency, RefusalsAndAWriteToolOfTheSameTaskAllLand) {
  make_task("t1", "scope", "# T\n");
  const auto token = server_->agent_tokens()->issue({"t1", "design", "designer"});
  ASSERT_TRUE(token);
  constexpr int kRounds = 25;
  std::thread late_agent([&] {
    for (int i = 0; i < kRounds; ++i) {
      const Answer answer = call("korvane_submit_scope_questions", {{"task_id", "t1"}, {"questions", json::array()}},
                                 {}, "Bearer " + *token);
      EXPECT_TRUE(answer.text.starts_with("Stage-ownership violation:")) << answer;
    }
  });
  for (int i = 0; i < kRounds; ++i)
    EXPECT_FALSE(call("korvane_flag_scope_change", {{"task_id", "t1"}, {"description", std::to_string(i)}}).is_error);
  late_agent.join();

  const json state = state_json("t1");
  int refusals = 0, flags = 0;
  for (const auto& event : state["events"]) {
    refusals += event["type"] == "cross_stage_tool_rejected";
    flags += event["type"] == "scope_change";
  }
  EXPECT_EQ(refusals, kRounds);
  EXPECT_EQ(flags, kRounds);
}

}  // namespace
}  // namespace korvane::mcp::testing
