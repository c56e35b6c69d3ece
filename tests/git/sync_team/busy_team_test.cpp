// Three back ends, each with its own clone, home folder and git identity, do
// random work from a fixed seed on one bare remote (tasks, and notes on their
// own and each other's tasks), syncing when told to; after a few rounds of
// "Sync now" every builder and the remote hold everything, once, with no
// builder left diverged, through a collaborator's rewrites and force-adds.
#include <gtest/gtest.h>

#include "git/sync_team/team_fixture.h"

namespace korvane::sync_team {
namespace {

using BusyTeamTest = testing::TeamTest;

TEST_F(BusyTeamTest, ThreeBuildersConvergeWithEveryTaskAndNoteOnce) {
  ASSERT_EQ(Team::set_up(*team_, root_, 3), std::nullopt);
  // A collaborator amends and force-pushes origin's tip twice, and force-adds
  // run files of their own in between, while the builders work.
  ASSERT_EQ(team_->work({.seed = 56,
                         .steps = 60,
                         .sync_every = 5,
                         .create_percent = 35,
                         .rewrite_after = {22, 44},
                         .force_add_after = {33}}),
            std::nullopt);
  for (int round = 0; round < 3; ++round) ASSERT_EQ(team_->sync_round(), std::nullopt);

  EXPECT_GT(team_->task_count(), 10u);
  EXPECT_GT(team_->note_count(), 20u);
  const std::vector<std::string> differences = team_->differences();
  std::string listed;
  for (const std::string& line : differences) listed += line + "\n";
  EXPECT_TRUE(differences.empty()) << listed;
}

}  // namespace
}  // namespace korvane::sync_team
