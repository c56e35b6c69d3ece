// The watcher commands over a real project folder: start needs an open project
// and leaves a running project watcher; stop takes it away, and stopping when
// none runs is no error.
#include "commands/watcher/watcher_commands.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

class WatcherCommands : public ::testing::Test {
 protected:
  support::TempFolder project_;
  support::ScopedEnv home_{"HOME", (project_.path() / "home").string()};
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);

  support::CommandAnswer call(const std::string& name) {
    auto answer = support::call_command(dispatch_watcher_command, shell_, name);
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
  bool watching() { return *state_->watcher.lock() != nullptr; }
};

TEST_F(WatcherCommands, StartNeedsAProjectAndStopUndoesIt) {
  EXPECT_EQ(call("stop_watcher").json, "null");
  auto refused = call("start_watcher");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "No repository path set. Open a repository first.");
  EXPECT_FALSE(watching());

  ASSERT_TRUE(state_->set_repo_path(project_.path()));
  auto started = call("start_watcher");
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(started.json, "null");
  EXPECT_TRUE(watching());
  // A second start replaces the running watcher rather than adding one.
  ASSERT_TRUE(call("start_watcher").ok);
  EXPECT_TRUE(watching());

  EXPECT_EQ(call("stop_watcher").json, "null");
  EXPECT_FALSE(watching());
}

}  // namespace
}  // namespace korvane::commands
