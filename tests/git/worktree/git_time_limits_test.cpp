// Every git child within a time limit: hooks of a real repository that hang
// (pre-commit, post-checkout, reference-transaction) against short limits end
// the commit, the worktree creation and the squash merge with an error that
// names the command and the hook, stop the hook's whole process group, leave
// no lock file of git's behind, and never make a waiting sync give up.
#include "git/worktree/git_time_limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "hung_hook.h"
#include "task_worktree_fixture.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/branch_merge.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/worktree_create.h"

namespace korvane::worktree {
namespace {

using testing::HungHook;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// Far below the hook's 60 s sleep, far above the limit plus the stop grace.
constexpr auto kGaveUpSoon = 20s;

TEST(GitTimeLimits, HookCommandsGetTheGenerousLimit) {
  const GitTimeLimits limits;
  EXPECT_EQ(limits.hook_commands, 120s);
  EXPECT_EQ(limits.plumbing, 30s);
  const struct {
    Args args;
    std::chrono::milliseconds limit;
  } cases[] = {
      {{"commit", "-m", "x"}, 120s},
      {{"-C", "/repo", "status", "--porcelain"}, 120s},  // writes the index: post-index-change
      {{"-c", "core.hooksPath=/x", "worktree", "add", "p"}, 120s},
      {{"update-ref", "refs/heads/main", "a", "b"}, 120s},
      {{"rev-parse", "HEAD"}, 30s},
      {{"-C", "/repo", "ls-files", "--", ".korvane/"}, 30s},
      {{"--no-optional-locks", "merge-tree", "--write-tree", "a", "b"}, 30s},
      {{}, 30s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_git_time_limit(c.args, {}), c.limit) << ::testing::PrintToString(c.args);

  const GitTimeLimits shorter{.hook_commands = 700ms, .plumbing = 300ms};
  EXPECT_EQ(default_git_time_limit({"commit"}, shorter), 700ms);
  EXPECT_EQ(default_git_time_limit({"diff"}, shorter), 300ms);
  EXPECT_EQ(default_sync_lock_wait(shorter), 10700ms);
  EXPECT_EQ(default_sync_lock_wait({}), 130s);
}

TEST(GitTimeLimits, TheTimeOutNamesTheCommandAndTheHookThatHung) {
  const std::vector<std::vector<std::string>> pre_commit_running = {
      {"git", "commit", "-m", "x"}, {"/bin/sh", ".git/hooks/pre-commit"}, {"sleep", "60"}};
  const std::vector<std::vector<std::string>> hook_from_hooks_path = {
      {"/opt/team-hooks/reference-transaction", "prepared"}};
  const struct {
    Args args;
    std::chrono::milliseconds limit;
    std::vector<std::vector<std::string>> group;
    std::string text;
  } cases[] = {
      {{"commit", "-m", "x"},
       120s,
       pre_commit_running,
       "git commit timed out after 120 s (a hook of the repository may hang: pre-commit)"},
      {{"-C", "/repo", "update-ref", "refs/heads/main", "a"},
       1500ms,
       hook_from_hooks_path,
       "git update-ref timed out after 1.5 s (a hook of the repository may hang: reference-transaction)"},
      // The hook could not be seen (it exec'd another program): the hooks the command runs.
      {{"worktree", "add", "p"},
       120s,
       {{"sleep", "60"}},
       "git worktree add timed out after 120 s (a hook of the repository may hang: post-checkout or "
       "reference-transaction)"},
      // A program named like a hook but not started from a path is not taken for one.
      {{"push", "origin"},
       30s,
       {{"pre-push"}},
       "git push timed out after 30 s (a hook of the repository may hang: pre-push or reference-transaction)"},
      {{"rev-parse", "HEAD"}, 30s, {}, "git rev-parse timed out after 30 s"},
      {{"diff"}, 300ms, {}, "git diff timed out after 0.3 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(git_timeout_text(c.args, c.limit, c.group), c.text);
}

class HungHookTest : public testing::TaskWorktreeTest {
 protected:
  // Short beside the hook's sleep, and counted only once the hook runs, so the
  // healthy calls around the hung one never race a busy machine: the calls the
  // test makes to hang pass them; the set-up and the sync keep the built-in ones.
  static GitTimeLimits limits_for(const HungHook& hook) {
    return hook.outlasted({.hook_commands = 4000ms, .plumbing = 4000ms});
  }
  // Nothing of git's own locks left behind: the stop let git clean up.
  void expect_no_git_locks() {
    for (const auto& entry : fs::recursive_directory_iterator(repo_ / ".git")) {
      EXPECT_FALSE(entry.path().extension() == ".lock") << entry.path();
    }
  }
};

TEST_F(HungHookTest, AHangingPreCommitHookStopsTheCommitWithTheHookNamed) {
  const HungHook hook(repo_, "pre-commit", root_);
  write("src/new.txt", "new\n");
  git({"add", "--", "src/new.txt"});
  const auto started = Clock::now();
  auto committed = run_git(repo_, {"commit", "-q", "-m", "blocked"}, "git commit", limits_for(hook));
  EXPECT_LT(Clock::now() - started, kGaveUpSoon);
  ASSERT_FALSE(committed.has_value());
  EXPECT_EQ(committed.error(),
            "Failed to invoke git commit: git commit timed out after 4 s (a hook of the repository may hang: "
            "pre-commit)");
  EXPECT_TRUE(hook.group_gone());
  expect_no_git_locks();

  // The repository is as usable as before: without the hook the commit goes through.
  fs::remove(repo_ / ".git/hooks/pre-commit");
  EXPECT_TRUE(run_git(repo_, {"commit", "-q", "-m", "after"}, "git commit", {}).has_value());
}

TEST_F(HungHookTest, WorktreeCreationGivesUpOnAHangingHook) {
  for (const std::string name : {"post-checkout", "reference-transaction"}) {
    SCOPED_TRACE(name);
    const HungHook hook(repo_, name, root_);
    const std::string id = "task-" + name.substr(0, 4) + "-ab12";
    const auto started = Clock::now();
    auto created = create_worktree(repo_, id, "main", std::nullopt, limits_for(hook));
    EXPECT_LT(Clock::now() - started, kGaveUpSoon);
    ASSERT_FALSE(created.has_value());
    EXPECT_THAT(created.error(),
                HasSubstr("git worktree add timed out after 4 s (a hook of the repository may hang: " + name + ")"));
    EXPECT_TRUE(hook.group_gone());
    expect_no_git_locks();
    fs::remove(repo_ / ".git/hooks" / name);
  }
}

// The base's commits reach the worktree by moving its HEAD: a hook that hangs
// there ends the sync within the limits its caller passed, HEAD left alone.
TEST_F(HungHookTest, TheWorktreeSyncGivesUpOnAHangingHookWithinItsCallersLimits) {
  open_worktree();
  const std::string head_before = git(wt_, {"rev-parse", "HEAD"});
  write("src/base.txt", "base\n");
  commit_all("base moves on");
  const HungHook hook(repo_, "reference-transaction", root_, /*once=*/true);
  const auto started = Clock::now();
  auto synced_outcome = sync_worktree_with_base(repo_, kTaskId, wt_, "main", {.limits = limits_for(hook)});
  EXPECT_LT(Clock::now() - started, kGaveUpSoon);
  ASSERT_FALSE(synced_outcome.has_value());
  EXPECT_THAT(synced_outcome.error(), HasSubstr("git update-ref timed out after 4 s (a hook of the repository may "
                                                "hang: reference-transaction)"));
  EXPECT_EQ(git(wt_, {"rev-parse", "HEAD"}), head_before);
  EXPECT_TRUE(hook.group_gone());
  expect_no_git_locks();
}

TEST_F(HungHookTest, TheSquashMergeGivesUpAndAWaitingSyncStillGetsTheLock) {
  open_worktree();  // task A, which syncs while task B merges
  git({"branch", "feature/t2", "main"});
  commit_on("feature/t2", {{"src/t2.txt", "task two\n"}});
  write("src/base.txt", "base\n");
  commit_all("base moves on");  // in the checkout, which stays clean: nothing to stash
  const std::string base_before = rev("main");
  // Only the first ref update hangs: the merge's move of main, under the sync lock.
  const HungHook hook(repo_, "reference-transaction", root_, /*once=*/true);

  auto merging = std::async(std::launch::async,
                            [&] { return merge_worktree(repo_, "t2", "main", std::nullopt, limits_for(hook)); });
  ASSERT_TRUE(hook.wait_started());
  // Task A's sync comes while the merge holds the lock, hung in its hook.
  const auto started = Clock::now();
  auto synced_outcome = sync_worktree_with_base(repo_, kTaskId, wt_, "main", {.limits = GitTimeLimits{}});
  EXPECT_LT(Clock::now() - started, kGaveUpSoon);
  EXPECT_EQ(synced(synced_outcome).merged_commits, 1u);

  auto merged = merging.get();
  ASSERT_FALSE(merged.has_value());
  EXPECT_THAT(merged.error(), HasSubstr("git update-ref timed out after 4 s (a hook of the repository may hang: "
                                        "reference-transaction)"));
  EXPECT_EQ(rev("main"), base_before);
  EXPECT_TRUE(hook.group_gone());
  expect_no_git_locks();

  // The hook no longer hangs: the same merge now goes through.
  auto again = merge_worktree(repo_, "t2", "main", std::nullopt, {});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(std::holds_alternative<MergeMerged>(*again));
}

}  // namespace
}  // namespace korvane::worktree
