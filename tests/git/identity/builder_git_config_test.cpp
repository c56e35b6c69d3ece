// The git config probe and the builder's handle read from git, on a real repository.
#include "git/identity/builder_git_config.h"

#include <gtest/gtest.h>

#include "git/worktree/git_fixture.h"
#include "store/state/state.h"

namespace korvane::identity {
namespace {

// googletest builds a new fixture object for each test, so no state carries over between them.
class GitConfigCommandTest : public worktree::testing::GitRepoTest {
 protected:
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
};

// An empty value, an unset key and a missing folder all count as false. user.name is not set here,
// so the first check relies on the fixture having one.
TEST_F(GitConfigCommandTest, TrueOnlyForANonBlankValue) {
  git({"config", "korvane.empty", ""});
  EXPECT_TRUE(git_config_command(repo_, "user.name", {}));
  EXPECT_FALSE(git_config_command(repo_, "korvane.empty", {}));
  EXPECT_FALSE(git_config_command(repo_, "korvane.unset", {}));
  EXPECT_FALSE(git_config_command(root_ / "missing-folder", "user.name", {}));
}

// A name with a space gives no handle. Both calls share state_, so the second must follow the
// changed config.
TEST_F(GitConfigCommandTest, BuilderHandleFromGitUserName) {
  git({"config", "user.name", "octo-cat"});
  EXPECT_EQ(current_builder_handle(*state_, repo_), "octo-cat");
  git({"config", "user.name", "Octo Cat"});
  EXPECT_EQ(current_builder_handle(*state_, repo_), std::nullopt);
}

}  // namespace
}  // namespace korvane::identity
