// The orchestrator requests of the sync commands: queued in order on a running
// orchestrator's channel, refused with the not-running text without one.
#include "commands/sync/sync_commands.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::commands {
namespace {

// Calls the sync commands through dispatch_sync_command and reads what they sent from the other
// end of the request channel. The fixture holds that channel itself, so no orchestrator thread
// takes part and the requests stay queued until drain collects them. The state holds no
// orchestrator until start_orchestrator puts a handle there.
class SyncCommands : public ::testing::Test {
 protected:
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
  std::shared_ptr<sync::SyncRequestChannel> channel_ = std::make_shared<sync::SyncRequestChannel>();

  // The handle wraps the fixture's own channel, so what a command sends through the state arrives
  // where drain reads.
  void start_orchestrator() {
    *state_->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(channel_);
  }
  support::CommandAnswer call(const std::string& name) {
    return support::call_command(dispatch_sync_command, shell_, name);
  }
  // Empties the channel, so a second call sees just the requests sent since the first.
  std::vector<sync::SyncRequest> drain() {
    std::vector<sync::SyncRequest> out;
    while (auto request = channel_->try_receive()) out.push_back(*request);
    return out;
  }
};

TEST_F(SyncCommands, WithoutAnOrchestratorEachIsRefused) {
  for (const char* name : {"trigger_pull", "trigger_push", "trigger_sync", "cancel_sync"}) {
    auto answer = call(name);
    ASSERT_TRUE(answer.handled) << name;
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(), std::string(kSyncNotRunning)) << name;
  }
}

TEST_F(SyncCommands, RequestsAreQueuedInOrderAndCancelSendsNothing) {
  start_orchestrator();
  EXPECT_EQ(call("trigger_pull").json, "null");
  EXPECT_EQ(call("trigger_push").json, "null");
  EXPECT_EQ(call("trigger_sync").json, "null");
  // A sync is queued as two requests, the pull before the push, and both carry the name of the
  // command that asked for them.
  EXPECT_EQ(drain(),
            (std::vector<sync::SyncRequest>{sync::PullRequest{"trigger_pull"}, sync::PushRequest{"trigger_push"},
                                            sync::PullRequest{"trigger_sync"}, sync::PushRequest{"trigger_sync"}}));
  EXPECT_EQ(call("cancel_sync").json, "null");
  EXPECT_TRUE(drain().empty());

  // The handle stays in the state while its channel is closed, which gives a different error from
  // having no orchestrator.
  channel_->close();
  auto closed = call("trigger_pull");
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value(), "sync orchestrator channel closed: channel closed");
}

}  // namespace
}  // namespace korvane::commands
