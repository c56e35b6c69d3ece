// The worktree asset command answers for the open project, and refuses without one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tasks/worktree_queries/worktree_query_commands.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands {
namespace {

using namespace worktree::testing;

// Puts an ignored .env file in a real repository and calls detect_worktree_assets on one shell
// before and after the project is opened, expecting first a refusal and then that file's name.
class WorktreeAssetsCommand : public GitRepoTest {};

TEST_F(WorktreeAssetsCommand, TheCommandAsksTheOpenProject) {
  write(".gitignore", ".env\n");
  write(".env", "KEY=1\n");
  // The new state has no repository path yet, although the repository itself is already on disk,
  // so the refusal depends on the state alone.
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  auto refused = support::call_command(dispatch_worktree_query_command, shell, "detect_worktree_assets");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "No repository path set. Open a repository first.");

  ASSERT_TRUE(state->set_repo_path(repo_));
  auto answered = support::call_command(dispatch_worktree_query_command, shell, "detect_worktree_assets");
  ASSERT_TRUE(answered.ok) << answered.json;
  // The raw JSON is compared, which also rules out .gitignore or any other file in the list.
  EXPECT_EQ(answered.json, R"([".env"])");
}

}  // namespace
}  // namespace korvane::commands
