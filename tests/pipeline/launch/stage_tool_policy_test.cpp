// The permission mode and refused tools of each stage agent, per permission tier.
#include "pipeline/launch/stage_tool_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::agent_launch {
namespace {

// The order counts: the tests compare whole vectors, so these thirteen names must stand in the
// order in which stage_tool_policy appends them.
const std::vector<std::string> kOrchestration = {"mcp__korvane__korvane_list_tasks",
                                                 "mcp__korvane__korvane_read_task",
                                                 "mcp__korvane__korvane_create_task",
                                                 "mcp__korvane__korvane_get_stage_status",
                                                 "mcp__korvane__korvane_advance_stage",
                                                 "mcp__korvane__korvane_start_stage",
                                                 "mcp__korvane__korvane_approve",
                                                 "mcp__korvane__korvane_request_changes",
                                                 "mcp__korvane__korvane_get_project_status",
                                                 "mcp__korvane__korvane_cancel_task",
                                                 "mcp__korvane__korvane_delete_task",
                                                 "mcp__korvane__korvane_complete_task",
                                                 "mcp__korvane__korvane_read_agent_log"};

// Takes the list by value, so the table row passed in stays as it was. An empty list gives the
// thirteen orchestration names alone.
std::vector<std::string> then_orchestration(std::vector<std::string> builtin) {
  builtin.insert(builtin.end(), kOrchestration.begin(), kOrchestration.end());
  return builtin;
}

TEST(StageToolPolicy, EachStageRefusesItsBuiltinToolsThenTheThirteenOrchestrationTools) {
  // With all tiers on, the stage name is the one input that varies between the rows.
  const config::PermissionTiers all_on{true, true, true};
  struct Case {
    std::string stage;
    std::vector<std::string> builtin;
  };
  // Names are matched with their case: "review" keeps Bash, while "Review" counts as an unknown
  // name and is refused it.
  const std::vector<Case> cases = {
      {"scope", {"Edit", "Write", "Bash", "NotebookEdit"}},
      {"design", {"Edit", "Bash", "NotebookEdit", "mcp__pencil"}},
      {"architecture", {"Edit", "Write", "Bash", "NotebookEdit"}},
      {"implementation", {}},
      {"review", {"Edit", "Write", "NotebookEdit"}},
      {"release", {}},
      {"Review", {"Edit", "Write", "Bash", "NotebookEdit"}},  // any other name: the strictest list
  };
  for (const Case& c : cases) {
    const StageToolPolicy policy = stage_tool_policy(c.stage, all_on);
    // Vector equality fails on a missing, extra, doubled or reordered tool, which a lookup of
    // single names would let through in part.
    EXPECT_EQ(policy.disallowed_tools, then_orchestration(c.builtin)) << c.stage;
    EXPECT_EQ(policy.permission_mode, "bypassPermissions") << c.stage;
  }
  // The sizes are plain numbers, 4 + 13 = 17 and 0 + 13 = 13, so a name dropped from both the
  // policy and kOrchestration still fails here.
  EXPECT_EQ(stage_tool_policy("scope", all_on).disallowed_tools.size(), 17u);
  EXPECT_EQ(stage_tool_policy("implementation", all_on).disallowed_tools.size(), 13u);
}

TEST(StageToolPolicy, AnyTierOnBypassesAndAllOffKeepsBypassForTheImplementerOnly) {
  struct Case {
    config::PermissionTiers tiers;
    std::string stage;
    std::string mode;
  };
  // The first three rows turn on one tier each, which shows that a single one is enough. The last
  // four turn all off, and there the stage name decides.
  const std::vector<Case> cases = {
      {{true, false, false}, "scope", "bypassPermissions"},
      {{false, true, false}, "review", "bypassPermissions"},
      {{false, false, true}, "design", "bypassPermissions"},
      {{false, false, false}, "scope", "acceptEdits"},
      {{false, false, false}, "review", "acceptEdits"},
      {{false, false, false}, "release", "acceptEdits"},
      {{false, false, false}, "implementation", "bypassPermissions"},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_tool_policy(c.stage, c.tiers).permission_mode, c.mode) << c.stage;
}

}  // namespace
}  // namespace korvane::agent_launch
