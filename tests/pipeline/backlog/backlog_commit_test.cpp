// The backlog commit request reaches a running orchestrator, and nothing else.
#include <gtest/gtest.h>

#include "pipeline/backlog/backlog_commit.h"
#include "store/state/state.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::backlog {
namespace {

TEST(BacklogCommit, QueuesTheBacklogFolderOnARunningOrchestratorOnly) {
  auto state = state::AppState::create();
  request_backlog_commit(*state, "revert t-1 to backlog");  // none runs: nothing to see, nothing fails

  auto channel = std::make_shared<sync::SyncRequestChannel>();
  *state->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(channel);
  request_backlog_commit(*state, "revert t-1 to backlog");
  auto request = channel->try_receive();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(*request, sync::SyncRequest(
                          sync::CommitArtifacts{sync::BacklogScope{}, "revert t-1 to backlog", {".korvane/backlog"}}));
  channel->close();
  request_backlog_commit(*state, "again");  // a closed channel is ignored
  EXPECT_FALSE(channel->try_receive().has_value());
}

}  // namespace
}  // namespace korvane::backlog
