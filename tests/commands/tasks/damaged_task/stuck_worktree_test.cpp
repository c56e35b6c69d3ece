// A start that failed after git made the task's worktree and branch but before
// either was recorded: the next start takes that worktree over.
#include <gtest/gtest.h>

#include <string>

#include "launch_fixture.h"

namespace korvane::agent_launch::testing {
namespace {

TEST_F(LaunchTest, AStartTakesOverTheWorktreeAnEarlierStartLeftUnrecorded) {
  write_state(task_state("scope"));
  const fs::path worktree = repo_ / ".korvane-worktrees" / std::string(kTask);
  git({"worktree", "add", worktree.string(), "-b", "feature/" + std::string(kTask), "main"});
  record_into(root_ / "agent.json");

  auto started = launch("scope");
  ASSERT_TRUE(started) << started.error();
  const auto state = disk_state();
  EXPECT_EQ(state.worktree_path, worktree.string());
  EXPECT_EQ(state.worktree_base_branch, "main");
  const auto types = event_types(state);
  EXPECT_EQ(std::count(types.begin(), types.end(), "worktree_created"), 1);
  EXPECT_EQ(fs::path(recorded(root_ / "agent.json")["cwd"].get<std::string>()), worktree);
  EXPECT_TRUE(fs::is_symlink(worktree / ".korvane"));
}

}  // namespace
}  // namespace korvane::agent_launch::testing
