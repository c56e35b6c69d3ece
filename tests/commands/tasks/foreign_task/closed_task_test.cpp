// A cancelled, completed or archived task stays as it was: every command that
// would move it answers ERR_TASK_CLOSED, so a button left on an open page by
// the change of status cannot recreate the worktree or start an agent.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "moving_commands.h"
#include "support/command_call.h"

namespace korvane::agent_launch::testing {
namespace {

using ClosedTaskTest = MovingCommandTest;

// Commands with a status rule of their own (cancel, revert, recording a merge)
// and the per-task settings, which move nothing.
const std::set<std::string> kOwnStatusRules = {"cancel_task", "revert_task_to_backlog", "mark_pull_request_merged",
                                               "set_gate_policies", "set_stage_models"};

TEST_F(ClosedTaskTest, EveryMovingCommandRefusesAClosedTaskAndChangesNothing) {
  for (const std::string closed : {"cancelled", "completed", "archived"}) {
    for (CommandCase command : command_cases()) {
      if (kOwnStatusRules.contains(command.name)) continue;
      SCOPED_TRACE(command.name + " on a " + closed + " task");
      command.task_status = closed;
      write_owned_task(command, *local_device_id(), std::nullopt);
      expect_refused_changing_nothing(command, "ERR_TASK_CLOSED:Task " + std::string(kTask) + " is " + closed +
                                                   ", so it cannot be changed. Re-open it to work on it again.");
    }
  }
}

// The stale button of the report: a phase armed for approval, then the task
// cancelled. The approval is refused, and the worktree the cancel removed is
// not made again.
TEST_F(ClosedTaskTest, AnArmedPhaseApprovalAfterACancelIsRefused) {
  const CommandCase approve = case_named("approve_phase");
  write_owned_task(approve, *local_device_id(), std::nullopt);
  const auto cancelled = support::call_command(commands::tasks::dispatch_closing_command, app_, "cancel_task",
                                               nlohmann::json{{"id", kTask}, {"reason", "mistake"}}.dump());
  ASSERT_TRUE(cancelled.ok) << cancelled.json;
  ASSERT_FALSE(fs::exists(wt_));

  const auto answer = support::call_command(approve.area, app_, approve.name, approve.args.dump());
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value().get<std::string>().starts_with("ERR_TASK_CLOSED:")) << answer.json;
  EXPECT_FALSE(fs::exists(wt_));
  EXPECT_FALSE(agent_started());
}

}  // namespace
}  // namespace korvane::agent_launch::testing
