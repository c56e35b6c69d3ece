// Requests reach a running orchestrator's channel and vanish without one.
#include "git/sync/artifact_requests.h"
#include "git/sync/open_sweep.h"
#include "git/sync/orchestrator_start.h"

#include <gtest/gtest.h>

#include "store/state/state.h"
#include "git/worktree/git_fixture.h"

namespace korvane::sync {
namespace {

// Sends sync requests through the application state and reads them back from the channel that a
// running orchestrator would serve. The fixture installs a handle around a channel it also keeps,
// so a test plays the orchestrator by draining it. Further tests list the commits an opening sweep
// would make on a real repository, take runs of commits from the head of a channel, and shut the
// orchestrator down. Without an installed handle, requests have no receiver and are dropped.
class ArtifactRequestsTest : public worktree::testing::GitRepoTest {
 protected:
  // The handle and the test share the channel, so it can still be read after the handle is dropped
  // at shutdown. Call this before sending; the handle starts out empty.
  std::shared_ptr<SyncRequestChannel> install() {
    auto channel = std::make_shared<SyncRequestChannel>();
    *app_->sync_orchestrator.lock() = std::make_shared<SyncOrchestratorHandle>(channel);
    return channel;
  }
  // Takes requests until try_receive has none left, which consumes them: a second drain shows just
  // what was sent in between.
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
  // The requests must not create a handle as a side effect.
  EXPECT_FALSE(*app_->sync_orchestrator.lock());
}

// The caller passes a task id and a summary; the path under .korvane/tasks is built by the request
// itself, also for a task that has been removed.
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
  // This call gives the sender no error to handle, so a task action goes on when the channel is
  // closed. The labeled request below takes the channel directly and returns the failure.
  request_task_artifact_commit(*app_, "task-a", "create");
  EXPECT_EQ(request_artifact_commit_labeled(*channel, BacklogScope{}, "x", {}).error(),
            "sync orchestrator channel closed: channel closed");
}

// The opening only asks: the listing is the orchestrator's, off the opening's way.
TEST_F(ArtifactRequestsTest, OpenSweepIsOneRequestToTheOrchestrator) {
  auto channel = install();
  request_open_sweep(*app_, repo_);
  EXPECT_EQ(drain(*channel), std::vector<SyncRequest>{SweepOpenChanges{}});
  // The channel was emptied above, so anything found after this removal could come just from the
  // second request.
  std::filesystem::remove_all(repo_ / ".korvane");
  request_open_sweep(*app_, repo_);
  EXPECT_TRUE(drain(*channel).empty()) << "a folder without .korvane/ has nothing to sweep";
}

TEST_F(ArtifactRequestsTest, OpenSweepListsOneCommitPerChange) {
  // A clean checkout gives an empty list; the two writes below are then the whole difference.
  EXPECT_TRUE(open_sweep_commits(repo_, worktree::GitTimeLimits{}).empty());
  write(".korvane/tasks/t1/state.json", "{\"v\": 2}\n");
  write(".korvane/config.yaml", "changed\n");
  // The changed file inside a task is reported as its task folder, while a file directly in the
  // project folder is named itself, both as path and in the summary.
  const std::vector<CommitArtifacts> expected = {
      CommitArtifacts{TaskScope{"t1"}, "update", {".korvane/tasks/t1"}},
      CommitArtifacts{ScaffoldScope{}, "update config.yaml", {".korvane/config.yaml"}}};
  EXPECT_EQ(open_sweep_commits(repo_, worktree::GitTimeLimits{}), expected);
}

TEST_F(ArtifactRequestsTest, OpenSweepOfAnUntrackedProjectFolderIsOneBaseline) {
  // Removing with --cached drops the folder from the index but leaves the files on disk, so after
  // the commit the whole project folder is untracked. The sweep then lists one baseline commit
  // instead of one for each task.
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  git({"commit", "-q", "-m", "untrack"});
  const std::vector<CommitArtifacts> expected = {CommitArtifacts{ScaffoldScope{}, "baseline", {".korvane"}}};
  EXPECT_EQ(open_sweep_commits(repo_, worktree::GitTimeLimits{}), expected);
}

// The channel holds a, b, c, a pull and d. A bound of 2 takes a and b; a bound of 10 takes c and
// stops at the pull, although d behind it is a commit too. Taking d early would move it ahead of
// the pull.
TEST(SyncRequestChannelLeadingCommits, StopAtTheFirstOtherRequestAndAtTheBound) {
  SyncRequestChannel channel;
  const auto commit = [](const std::string& id) { return CommitArtifacts{TaskScope{id}, "update", {id}}; };
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(channel.send(commit(id)));
  ASSERT_TRUE(channel.send(PullRequest{"scheduled poll"}));
  ASSERT_TRUE(channel.send(commit("d")));
  EXPECT_EQ(channel.take_leading_commits(2), (std::vector<CommitArtifacts>{commit("a"), commit("b")}));
  EXPECT_EQ(channel.take_leading_commits(10), std::vector<CommitArtifacts>{commit("c")});
  EXPECT_TRUE(channel.take_leading_commits(10).empty()) << "a pull waits at the head";
  // A blocked take must leave the pull and what follows it in place and in order.
  const std::vector<SyncRequest> rest = {PullRequest{"scheduled poll"}, commit("d")};
  std::vector<SyncRequest> left;
  while (auto next = channel.try_receive()) left.push_back(std::move(*next));
  EXPECT_EQ(left, rest);
}

TEST_F(ArtifactRequestsTest, ShutdownSendsShutdownAndDropsTheHandle) {
  auto channel = install();
  // The request has to go out before the handle is let go, since the channel is reached through
  // it.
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
