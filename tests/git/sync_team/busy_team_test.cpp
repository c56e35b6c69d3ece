// Three back ends, each with its own clone, home folder and git identity, do
// random work from a fixed seed on one bare remote (tasks, and notes on their
// own and each other's tasks), syncing when told to; after a few rounds of
// "Sync now" every builder and the remote hold everything, once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/scoped_env.h"
#include "git/sync_team/team_scenario.h"

namespace korvane::sync_team {
namespace {

namespace fs = std::filesystem;

class BusyTeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-team-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
  }
  void TearDown() override {
    team_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  // No configuration of the machine or the user reaches the builders' git.
  support::ScopedEnv no_system_config_{"GIT_CONFIG_NOSYSTEM", "1"};
  support::ScopedEnv no_global_config_{"GIT_CONFIG_GLOBAL", "/dev/null"};
  support::ScopedEnv no_prompt_{"GIT_TERMINAL_PROMPT", "0"};
  std::unique_ptr<Team> team_ = std::make_unique<Team>();
};

TEST_F(BusyTeamTest, ThreeBuildersConvergeWithEveryTaskAndNoteOnce) {
  ASSERT_EQ(Team::set_up(*team_, root_, 3), std::nullopt);
  ASSERT_EQ(team_->work({.seed = 56, .steps = 60, .sync_every = 5, .create_percent = 35}), std::nullopt);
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
