// The orchestrator's stage tools on a task another desktop owns: each answers
// the refusal that names the owner, and leaves state.json, the branches and
// the agents as they were.
#include "task_tools_fixture.h"

#include "platform/process_values/process_values.h"

namespace korvane::mcp::testing {
namespace {

// Calls five stage tools on a task whose owner_device_id names another device, and expects the
// same refusal from each. Every round stores such a task, adds an agent session for it, then takes
// a snapshot and a session count, and both must be unchanged after the call.
class ForeignTaskTools : public TaskToolsTest {
 protected:
  std::size_t live_sessions() { return state_->pty_manager.lock()->count_live_sessions(); }
  // Joins the bytes of state.json, each local branch with its commit, and the worktree list, so a
  // rewritten state, a moved branch or a new worktree changes the text.
  std::string snapshot() {
    return read_text(folder() / "state.json") + "\n--\n" +
           git(repo_, {"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"}) + "\n--\n" +
           git(repo_, {"worktree", "list", "--porcelain"});
  }
};

TEST_F(ForeignTaskTools, EveryStageToolRefusesATaskOfAnotherDesktopNamingItsOwner) {
  ASSERT_TRUE(local_device_id().has_value());
  struct Case {
    std::string tool;
    json arguments;
    std::string stage;
  };
  const std::string id(kTask);
  // Each row passes its tool a task id and any text it takes, so the answer turns on the owner and
  // not on a missing argument.
  const std::vector<Case> cases = {
      {"korvane_approve", {{"task_id", id}}, "design"},
      {"korvane_advance_stage", {{"task_id", id}}, "design"},
      {"korvane_request_changes", {{"task_id", id}, {"feedback", "shorter"}}, "design"},
      {"korvane_complete_task", {{"task_id", id}}, "release"},
      {"korvane_cancel_task", {{"task_id", id}, {"reason", "not needed"}}, "design"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    auto task = base_state("active", c.stage);
    task.owner_device_id = "a-device-that-is-not-this-one";
    task.owner_builder = records::OwnerBuilder{.source = "github", .display_name = "Ada Lovelace"};
    write_task(task, false);
    add_session("agent-" + c.tool, c.stage, kTask);
    // Counted after add_session, so that this round's agent is included along with any still alive
    // from earlier rounds.
    const std::size_t live_before = live_sessions();
    const std::string before = snapshot();
    EXPECT_EQ(call_text(c.tool, c.arguments), "error: This task is currently active in another desktop: " + id +
                                                  " is active on Ada Lovelace's machine and is read-only here");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(launcher_->starts.empty());
    EXPECT_EQ(live_sessions(), live_before) << "the task's agent was stopped";
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
