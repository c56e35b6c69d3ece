// Requests reach a running orchestrator's channel and vanish without one.
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_start.h"

#include <gtest/gtest.h>

#include "store/state/state.h"
#include "git/worktree/git_fixture.h"

namespace korvane::sync {
namespace {

class ArtifactRequestsTest : public worktree::testing::GitRepoTest {
 protected:
  std::shared_ptr<SyncRequestChannel> install() {
    auto channel = std::make_shared<SyncRequestChannel>();
    *app_->sync_orchestrator.lock() = std::make_shared<SyncOrchestratorHandle>(channel);
    return channel;
  }
  static std::vector<SyncRequest> drain(SyncRequestChannel& channel) {
    std::vector<SyncRequest> requests;
    while (auto next = channel.try_receive()) requests.push_back(std::move(*next));
    return requests;
  }
  std::shared_ptr<state::AppState> app_ = state::AppState::create();
};

TEST_F(ArtifactRequestsTest, WithoutAnOrchestratorNothingIsSent) {
  request_task_artifact_commit(*app_, "task-a", "create");
  request_commit_after_task_removal(*app_, "task-a", "delete task-a");
  request_open_sweep(*app_, repo_);
  EXPECT_FALSE(*app_->sync_orchestrator.lock());
}

TEST_F(ArtifactRequestsTest, TaskRequestsCarryTheTaskPath) {
  auto channel = install();
  request_task_artifact_commit(*app_, "task-a", "import external");
  request_commit_after_task_removal(*app_, "task-b", "revert task-b to backlog");
  const std::vector<SyncRequest> expected = {
      CommitArtifacts{TaskScope{"task-a"}, "import external", {".korvane/tasks/task-a"}},
      CommitArtifacts{TaskScope{"task-b"}, "revert task-b to backlog", {".korvane/tasks/task-b"}}};
  EXPECT_EQ(drain(*channel), expected);
}

TEST_F(ArtifactRequestsTest, AClosedChannelIsReportedToDirectSendersOnly) {
  auto channel = install();
  channel->close();
  request_task_artifact_commit(*app_, "task-a", "create");
  EXPECT_EQ(request_artifact_commit_labeled(*channel, BacklogScope{}, "x", {}).error(),
            "sync orchestrator channel closed: channel closed");
}

TEST_F(ArtifactRequestsTest, OpenSweepSendsOneRequestPerChange) {
  auto channel = install();
  request_open_sweep(*app_, repo_);
  EXPECT_TRUE(drain(*channel).empty());
  write(".korvane/tasks/t1/state.json", "{\"v\": 2}\n");
  write(".korvane/config.yaml", "changed\n");
  request_open_sweep(*app_, repo_);
  const std::vector<SyncRequest> expected = {
      CommitArtifacts{TaskScope{"t1"}, "update", {".korvane/tasks/t1"}},
      CommitArtifacts{ScaffoldScope{}, "update config.yaml", {".korvane/config.yaml"}}};
  EXPECT_EQ(drain(*channel), expected);
}

TEST_F(ArtifactRequestsTest, OpenSweepOfAnUntrackedProjectFolderIsOneBaseline) {
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  git({"commit", "-q", "-m", "untrack"});
  auto channel = install();
  request_open_sweep(*app_, repo_);
  const std::vector<SyncRequest> expected = {CommitArtifacts{ScaffoldScope{}, "baseline", {".korvane"}}};
  EXPECT_EQ(drain(*channel), expected);
}

TEST_F(ArtifactRequestsTest, ShutdownSendsShutdownAndDropsTheHandle) {
  auto channel = install();
  shutdown_sync_orchestrator(*app_);
  EXPECT_FALSE(*app_->sync_orchestrator.lock());
  EXPECT_EQ(drain(*channel), std::vector<SyncRequest>{Shutdown{}});
}

TEST(SyncCommitScopeLabel, NamesEachScope) {
  EXPECT_EQ(sync_commit_scope_label(TaskScope{"t-1"}), "task t-1");
  EXPECT_EQ(sync_commit_scope_label(BacklogScope{}), "backlog");
  EXPECT_EQ(sync_commit_scope_label(ScaffoldScope{}), "scaffold");
  EXPECT_EQ(sync_commit_scope_label(MixedScope{}), "mixed");
}

}  // namespace
}  // namespace korvane::sync
