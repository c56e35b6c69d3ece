// A task whose state another desktop owns is read-only here: every command that
// would move it answers a refusal naming the owner, and leaves state.json,
// task.md, the worktrees, the branches and the working tree as they were, with
// no agent started and nothing sent to the front end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "moving_commands.h"
#include "support/command_call.h"

namespace korvane::agent_launch::testing {
namespace {

using ForeignTaskTest = MovingCommandTest;

constexpr std::string_view kOtherDevice = "a-device-that-is-not-this-one";

TEST_F(ForeignTaskTest, EveryStageChangingCommandRefusesATaskOwnedByAnotherDesktop) {
  struct Owner {
    std::optional<std::string> name;
    std::string named_as;
  };
  const std::vector<Owner> owners = {{"Ada Lovelace", "Ada Lovelace's machine"}, {std::nullopt, "another machine"}};
  for (const auto& owner : owners) {
    for (const auto& command : command_cases()) {
      SCOPED_TRACE(command.name + " on a task of " + owner.named_as);
      write_owned_task(command, kOtherDevice, owner.name);
      expect_refused_changing_nothing(
          command, "This task is currently active in another desktop: " + std::string(kTask) + " is active on " +
                       owner.named_as + " and is read-only here");
    }
  }
}

// The refusal follows the state writer's rule: a finished task of another
// desktop, and a task of this one, go past it to the command's own checks.
TEST_F(ForeignTaskTest, OnlyAnUnfinishedTaskOfAnotherDesktopIsRefused) {
  const CommandCase cancel = case_named("cancel_task");
  struct Case {
    std::string name;
    std::string owner_device;
    std::string task_status;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"this desktop's active task", *local_device_id(), "active", false},
      {"another desktop's paused task", std::string(kOtherDevice), "paused", true},
      {"another desktop's cancelled task", std::string(kOtherDevice), "cancelled", false},
      {"another desktop's completed task", std::string(kOtherDevice), "completed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandCase command = cancel;
    command.task_status = c.task_status;
    write_owned_task(command, c.owner_device, "Ada Lovelace");
    const auto answer = support::call_command(command.area, app_, command.name, command.args.dump());
    const bool refused_as_foreign = !answer.ok && answer.json.find("read-only here") != std::string::npos;
    EXPECT_EQ(refused_as_foreign, c.refused) << answer.json;
  }
}

// The same stage start on this desktop's own task does launch the agent, so the
// refusal above is the ownership check and not a task the launch could not use.
TEST_F(ForeignTaskTest, TheSameStartOnThisDesktopsTaskLaunchesTheAgent) {
  const CommandCase start = case_named("start_stage_agent");
  write_owned_task(start, *local_device_id(), "Ada Lovelace");
  const auto answer = support::call_command(start.area, app_, start.name, start.args.dump());
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_TRUE(support::eventually([&] { return agent_started(); }));
}

}  // namespace
}  // namespace korvane::agent_launch::testing
