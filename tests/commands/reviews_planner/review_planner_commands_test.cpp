// start_review_planner as the front end calls it: through the command table,
// answered from a worker with the session and plan ids, or refused with the
// start's own text.
#include <gtest/gtest.h>

#include "pipeline/chat_launch/launch_fixture.h"
#include "commands/reviews/planner/review_planner_commands.h"
#include "commands/table/command_table.h"
#include "agents/pty/session_lookup.h"
#include "support/command_call.h"

namespace korvane::commands {
namespace {

using json = nlohmann::json;

// Sends start_review_planner through the whole command table and checks the ids it answers or the
// text it refuses with. The base fixture supplies the app handle, the state and the scripted
// agent. A successful start is followed from the reply to the registered session and on to the
// agent's command line. The refusals are followed by a check that no agent call was recorded.
class ReviewPlannerCommand : public chat_launch::testing::AgentStartTest {
 protected:
  support::CommandAnswer call(const json& args) {
    return support::call_command(dispatch_any_command, app_, "start_review_planner", args.dump());
  }
};

TEST_F(ReviewPlannerCommand, AnswersTheSessionAndPlanOfTheStartedPlanner) {
  steps(json::array({{{"waitForever", true}}}));
  const auto answer = call({{"text", "check the login code"}});
  ASSERT_TRUE(answer.handled);
  ASSERT_TRUE(answer.ok) << answer.json;
  const json started = answer.value();
  ASSERT_TRUE(started.is_object());
  // The raw text is compared because the parsed object sorts its keys and would hide the order:
  // sessionId has to come before planId.
  EXPECT_EQ(answer.json, R"({"sessionId":")" + started["sessionId"].get<std::string>() + R"(","planId":")" +
                             started["planId"].get<std::string>() + R"("})");
  EXPECT_EQ(started["planId"].get<std::string>().size(), 26u);
  auto session = registered(started["sessionId"]);
  ASSERT_TRUE(session);
  // The session is registered under the plan's id as its task, which ties the two answered ids
  // together.
  EXPECT_EQ(session->task_id(), started["planId"]);
  // The request must stand in the prompt as a quoted block of its own, with a blank line on either
  // side.
  EXPECT_NE(argv().at(3).find("\n\n> check the login code\n\n"), std::string::npos);
  // The script's single step is waitForever, so the test ends the session itself.
  pty::kill_session_by_id(*state_->pty_manager.lock(), session->session_id());
}

TEST_F(ReviewPlannerCommand, RefusesWithTheStartsOwnTexts) {
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"text", "   "}}, "A review request cannot be empty."},
      {json::object(),
       "invalid args `text` for command `start_review_planner`: command start_review_planner missing required key "
       "text"},
      {{{"text", 7}},
       "invalid args `text` for command `start_review_planner`: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto answer = call(c.args);
    ASSERT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(), c.error);
  }
  // Checked once after the loop, so it covers the three refused requests together.
  EXPECT_FALSE(recorded());

  ASSERT_TRUE(state_->clear_repo_path());
  // The text is one that was accepted above, so the closed project is what causes this refusal.
  const auto closed = call({{"text", "check the login code"}});
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value(), "No repository path set. Open a repository first.");
}

}  // namespace
}  // namespace korvane::commands
