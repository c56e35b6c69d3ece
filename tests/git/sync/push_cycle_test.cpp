// The push cycle against a real origin: published, rejected and retried, refused.
#include "git/sync/push_cycle.h"

#include <gtest/gtest.h>

#include "base/codec/record.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using testing::TwoBuildersTest;
namespace outcome = records::outcome;

class PushCycleTest : public TwoBuildersTest {
 protected:
  void commit_locally(int count) {
    for (int i = 0; i < count; ++i) {
      write(".korvane/tasks/t1/state.json", "{\"n\": " + std::to_string(i) + "}\n");
      commit_all("chore(korvane): task t1 update " + std::to_string(i));
    }
  }
};

TEST_F(PushCycleTest, APushCountsTheCommitsOfTheLastRecount) {
  commit_locally(3);
  status_->lock()->commits_ahead = 3;
  auto result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result && std::holds_alternative<outcome::Pushed>(*result));
  EXPECT_EQ(std::get<outcome::Pushed>(*result).pushed_commits, 3u);
  EXPECT_EQ(rev("refs/heads/main"), git(origin_, {"rev-parse", "refs/heads/main"}));
  const records::SyncStatus after = status();
  EXPECT_EQ(after.last_push, result);
  EXPECT_EQ(after.commits_ahead, 0u);
  EXPECT_FALSE(after.diverged);
  EXPECT_FALSE(after.syncing);

  // Nothing counted before the push: at least one.
  commit_locally(1);
  result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result && std::holds_alternative<outcome::Pushed>(*result));
  EXPECT_EQ(std::get<outcome::Pushed>(*result).pushed_commits, 1u);

  // Nothing left to publish, whatever the status still counts: no "pushed" line.
  status_->lock()->commits_ahead = 2;
  const std::size_t logged = sync_log().size();
  const auto before = status().last_push;
  result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(std::holds_alternative<outcome::Pushed>(*result)) << records::serialize_sync_outcome(*result);
  EXPECT_EQ(sync_log().size(), logged);
  EXPECT_EQ(status().last_push, before);
}

TEST_F(PushCycleTest, ARemoteThatMovedOnIsPulledAndPushedOnce) {
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer task\n"}}, "peer");
  commit_locally(1);
  // The local commit touches .korvane/ only: the pull before the push heals it.
  auto result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result && std::holds_alternative<outcome::Pushed>(*result)) << codec::to_compact(sync_log());
  // The retry after the pull counts one commit, whatever the heal added.
  EXPECT_EQ(std::get<outcome::Pushed>(*result).pushed_commits, 1u);
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/p1/task.md"));
  EXPECT_NE(git(origin_, {"log", "--format=%s", "main"}).find("task t1 update 0"), std::string::npos);
  EXPECT_FALSE(status().syncing);
  EXPECT_FALSE(status().diverged);
}

TEST_F(PushCycleTest, DivergedSourceHistoryEndsAsDiverged) {
  peer_pushes({{"src/app.txt", "peer\n"}}, "peer source");
  write("src/app.txt", "local\n");
  commit_all("local source");
  write("src/app.txt", "local two\n");
  commit_all("local source two");
  auto result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result);
  const auto* diverged = std::get_if<outcome::Diverged>(&*result);
  ASSERT_NE(diverged, nullptr) << records::kSyncOutcomeKinds[result->index()];
  EXPECT_EQ(diverged->base_branch, "main");
  EXPECT_EQ(diverged->ahead, 2u);
  EXPECT_EQ(diverged->behind, 1u);
  const records::SyncStatus after = status();
  EXPECT_TRUE(after.diverged);
  EXPECT_EQ(after.commits_ahead, 2u);
  EXPECT_EQ(after.commits_behind, 1u);
  EXPECT_EQ(git(origin_, {"log", "-1", "--format=%s", "main"}), "peer source") << "nothing forced";
}

TEST_F(PushCycleTest, AProtectedBranchRefusesEvenAfterTheRetry) {
  protect_origin();
  commit_locally(1);
  auto result = run_push_cycle(cycle(), "post-commit push");
  ASSERT_TRUE(result);
  const auto* failure = std::get_if<outcome::SoftFailure>(&*result);
  ASSERT_NE(failure, nullptr) << records::kSyncOutcomeKinds[result->index()];
  EXPECT_NE(failure->message.find("Changes must be made through a pull request"), std::string::npos);
  EXPECT_FALSE(status().diverged);
  EXPECT_EQ(logged_kinds().back(), "softFailure");
}

TEST_F(PushCycleTest, ARefusedUpdateIsPulledAndRetriedOnceWithEveryRemoteCallBounded) {
  // The local pre-push hook is skipped with --no-verify, so a hook refusal has
  // to come from the server's side: an update hook that says so.
  const fs::path hook = origin_ / "hooks" / "update";
  worktree::testing::write_text(hook, "#!/bin/sh\necho 'denied by the pre-push policy' >&2\nexit 1\n");
  fs::permissions(hook, fs::perms::owner_all);
  commit_locally(1);
  worktree::testing::GitCallRecorder recorder;
  auto result = run_push_cycle(cycle(), "trigger_push");
  ASSERT_TRUE(result);
  // git reports a refused update as "[remote rejected]": the pull-before-push path.
  EXPECT_TRUE(recorder.ran({"-C", repo_.string(), "fetch"}));
  for (const auto& call : recorder.calls()) {
    const auto words = worktree::testing::git_words(call);
    if (words.size() > 2 && words[2] == "push") {
      EXPECT_EQ(words.back(), "refs/heads/main:refs/heads/main");
      EXPECT_NE(std::find(words.begin(), words.end(), "--no-verify"), words.end());
    }
  }
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(recorder), 4u);
}

TEST_F(PushCycleTest, AnEmptyBaseBranchIsNotACycle) {
  SyncCycle odd = cycle();
  odd.base = "";
  EXPECT_FALSE(run_push_cycle(odd, "trigger_push"));
  odd.base = "-x";
  EXPECT_FALSE(run_push_cycle(odd, "trigger_push"));
  EXPECT_TRUE(sync_log().empty());
}

}  // namespace
}  // namespace korvane::sync
