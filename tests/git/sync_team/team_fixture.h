// A test over a team on one bare remote: a temporary folder of its own, git
// that reads no configuration of the machine or the user and never prompts,
// and the team, ended (its loops shut down) before the folder goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "git/sync_team/team_scenario.h"
#include "support/scoped_env.h"

namespace korvane::sync_team::testing {

class TeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "korvane-team-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
  }
  void TearDown() override {
    team_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path root_;
  support::ScopedEnv no_system_config_{"GIT_CONFIG_NOSYSTEM", "1"};
  support::ScopedEnv no_global_config_{"GIT_CONFIG_GLOBAL", "/dev/null"};
  support::ScopedEnv no_prompt_{"GIT_TERMINAL_PROMPT", "0"};
  std::unique_ptr<Team> team_ = std::make_unique<Team>();
};

}  // namespace korvane::sync_team::testing
