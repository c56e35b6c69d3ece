// Syncing a task worktree with its base branch, and sweeping pending work, with real git.
#include "git/worktree/base_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/utf8.h"
#include "task_worktree_fixture.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/repo_queries.h"
#include "support/manual_clock.h"
#include "support/session_processes.h"

namespace korvane::worktree {
namespace {

using testing::GitCallRecorder;
using testing::read_text;
using testing::ScopedEnv;
using testing::starts_with_words;
using testing::write_text;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class BaseSyncTest : public testing::TaskWorktreeTest {
 protected:
  void SetUp() override {
    TaskWorktreeTest::SetUp();
    open_worktree();
  }

  Result<BaseSyncOutcome> sync(std::string_view base = "main",
                               const BaseSyncOptions& options = {.limits = GitTimeLimits{}}) {
    return sync_worktree_with_base(repo_, kTaskId, wt_, base, options);
  }

  static const platform::ProcessCommand* find_call(const GitCallRecorder& recorder,
                                                   const std::vector<std::string>& prefix) {
    for (const auto& call : recorder.calls()) {
      if (starts_with_words(call, prefix)) return &call;
    }
    return nullptr;
  }
};

TEST_F(BaseSyncTest, NothingNewOnTheBaseMeansNoFetch) {
  make_origin();
  GitCallRecorder recorder;
  auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(std::holds_alternative<BaseSyncAlreadyUpToDate>(*outcome));
  EXPECT_FALSE(recorder.ran({"fetch"}));
}

TEST_F(BaseSyncTest, FetchesWithoutPromptsWithinItsLimitThenMerges) {
  make_origin();
  commit_on("main", {{"src/base.txt", "base\n"}});
  commit_on("main", {{"src/more.txt", "more\n"}});
  GitCallRecorder recorder;
  const BaseSyncSynced done = synced(sync());
  EXPECT_EQ(done.merged_commits, 2u);
  EXPECT_EQ(git(wt_, {"log", "-1", "--format=%s"}), "sync(task-login-ab12): pull in main");

  const platform::ProcessCommand* fetch = find_call(recorder, {"fetch"});
  ASSERT_NE(fetch, nullptr);
  EXPECT_EQ(testing::git_words(*fetch),
            (std::vector<std::string>{"fetch", "--no-write-fetch-head", "--end-of-options", "origin", "main"}));
  EXPECT_EQ(fetch->time_limit, std::optional(std::chrono::milliseconds(30000)));
  EXPECT_THAT(fetch->env_set, ::testing::Contains(std::pair<std::string, std::string>("GIT_TERMINAL_PROMPT", "0")));
  EXPECT_FALSE(fetch->stdin_bytes.has_value());
}

TEST_F(BaseSyncTest, AnUnreachableOriginStillMergesTheLocalBase) {
  git({"remote", "add", "origin", (root_ / "gone.git").string()});
  commit_on("main", {{"src/base.txt", "base\n"}});
  EXPECT_EQ(synced(sync()).merged_commits, 1u);
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
}

TEST_F(BaseSyncTest, AStalledFetchHoldsNoLockAndIsKilledAtItsLimit) {
  // The stalled remote itself looks at the lock, while the fetch certainly still
  // waits on it: a look from here could come after the limit, with the merge
  // holding the lock. The limit counts on a clock that moves, once and by the
  // limit, only after that look: it passes with the stall reached however slowly
  // a loaded machine started git and the ssh stand-in. It is longer than the
  // patience below, so a limit counted in real time fails, and shorter than the
  // built-in one, so a fetch that ignores it fails too.
  const fs::path lock_seen = root_ / "lock-while-stalled";
  ASSERT_TRUE(acquire_sync_lock(repo_).has_value());  // the lock file, where the sync takes its lock
  stall_origin(sync_lock_probe(fs::canonical(repo_) / ".korvane" / ".sync.lock", lock_seen));
  commit_on("main", {{"src/base.txt", "base\n"}});
  support::ManualClock limit_clock;
  constexpr auto kFetchLimit = 25s;
  static_assert(kFetchLimit < kRemoteGitTimeLimit);

  auto syncing = std::async(std::launch::async, [&] {
    return sync("main",
                {.fetch_limit = kFetchLimit, .fetch_limit_clock = limit_clock.reader(), .limits = GitTimeLimits{}});
  });
  auto ended = [&] { return syncing.wait_for(0s) == std::future_status::ready; };
  ASSERT_TRUE(support::eventually([&] { return read_text(lock_seen).ends_with('\n'); }))
      << "the stalled remote was never reached";
  EXPECT_FALSE(ended()) << "the sync ended before the limit passed";
  limit_clock.advance(kFetchLimit);
  // Well short of the stalled ssh's own end (60 s): only the limit can end the fetch.
  EXPECT_TRUE(support::eventually(ended, 15s)) << "the limit passed and the fetch went on";
  const auto outcome = syncing.get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(read_text(lock_seen), "free\n") << "the stalled fetch held the sync lock";
  EXPECT_EQ(synced(outcome).merged_commits, 1u);
  EXPECT_EQ(read_text(wt_ / "src/base.txt"), "base\n");
  // The ssh stand-in went with git's process group.
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
}

TEST_F(BaseSyncTest, RefusedNamesNeverReachGit) {
  commit_on("main", {{"src/base.txt", "base\n"}});
  const struct {
    const char* task;
    const char* base;
    const char* error;
  } cases[] = {
      {kTaskId, "--upload-pack=touch pwned", "Invalid base branch name"},
      {kTaskId, "-b", "Invalid base branch name"},
      {kTaskId, "", "Invalid base branch name"},
      {kTaskId, "@{-1}", "Invalid base branch name"},
      {kTaskId, "main..other", "Invalid base branch name"},
      {"../escape", "main", ""},
      {"", "main", ""},
  };
  for (const auto& c : cases) {
    GitCallRecorder recorder;
    auto outcome = sync_worktree_with_base(repo_, c.task, wt_, c.base, {.limits = GitTimeLimits{}});
    ASSERT_FALSE(outcome) << c.task << " " << c.base;
    EXPECT_THAT(outcome.error(), HasSubstr(c.error));
    for (const auto& call : recorder.calls()) {
      EXPECT_TRUE(starts_with_words(call, {"check-ref-format"})) << testing::git_words(call)[0];
    }
  }
  EXPECT_FALSE(fs::exists(wt_ / "pwned"));
  EXPECT_FALSE(fs::exists(repo_ / "pwned"));
}

TEST_F(BaseSyncTest, AMissingBaseIsAConflictWithGitsMessage) {
  EXPECT_THAT(conflict_text(sync("no-such-branch")), StartsWith("rev-list after fetch failed: fatal: "));
}

TEST_F(BaseSyncTest, TheCountAfterTheFetchDecides) {
  commit_on("main", {{"src/base.txt", "base\n"}});
  auto fail_count = [](int which) {
    return [which, seen = 0](
               const platform::ProcessCommand& command) mutable -> std::optional<Result<platform::ProcessResult>> {
      if (!starts_with_words(command, {"rev-list"}) || ++seen != which) return std::nullopt;
      return Result<platform::ProcessResult>(fail("Resource temporarily unavailable (os error 11)"));
    };
  };
  {
    GitCallRecorder recorder(fail_count(2));
    auto outcome = sync();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "Failed to invoke git rev-list after fetch: Resource temporarily unavailable (os error 11)");
  }
  // A first count that cannot be taken only means the fetch runs.
  GitCallRecorder recorder(fail_count(1));
  EXPECT_EQ(synced(sync()).merged_commits, 1u);
  EXPECT_TRUE(recorder.ran({"fetch"}));
}

TEST_F(BaseSyncTest, TheLockOfTheProjectRootIsHeldEvenWhileTheWorktreeLinkIsStripped) {
  commit_on("main", {{"src/base.txt", "base\n"}});
  auto held = acquire_sync_lock(repo_);
  ASSERT_TRUE(held) << held.error();
  {
    // Another sync of this worktree is in the middle of its rewrite.
    auto stripped = strip_korvane_link(wt_);
    ASSERT_TRUE(stripped) << stripped.error();
    const std::string message = conflict_text(
        sync("main", {.lock_timing = {.wait_limit = 200ms, .poll_interval = 20ms}, .limits = GitTimeLimits{}}));
    EXPECT_THAT(message, StartsWith("sync lock timeout:"));
    EXPECT_THAT(message, HasSubstr((repo_ / ".korvane" / ".sync.lock").string()));
  }
  EXPECT_FALSE(fs::exists(wt_ / "src/base.txt"));
}

TEST_F(BaseSyncTest, TwoSyncsAtOnceMergeOnce) {
  commit_on("main", {{"src/base.txt", "base\n"}});
  std::atomic<int> merged{0};
  std::atomic<int> up_to_date{0};
  auto run = [&] {
    auto outcome = sync();
    if (outcome && std::holds_alternative<BaseSyncSynced>(*outcome)) ++merged;
    if (outcome && std::holds_alternative<BaseSyncAlreadyUpToDate>(*outcome)) ++up_to_date;
  };
  std::thread first(run);
  std::thread second(run);
  first.join();
  second.join();
  EXPECT_EQ(merged.load(), 1);
  EXPECT_EQ(up_to_date.load(), 1);
  EXPECT_EQ(git(wt_, {"rev-list", "--count", "HEAD..main"}), "0");
}

TEST_F(BaseSyncTest, WithoutTheLockTheSyncSaysSoAndRuns) {
  ScopedEnv force(kForceFlockFallbackVariable, "1");
  commit_on("main", {{"src/base.txt", "base\n"}});
  ::testing::internal::CaptureStderr();
  auto outcome = sync();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  synced(outcome);
  EXPECT_EQ(printed,
            "[korvane] sync lock unavailable, proceeding without serialisation: flock simulated unsupported: "
            "KORVANE_FORCE_FLOCK_FALLBACK\n");
}

class SweepTest : public BaseSyncTest {
 protected:
  Result<std::optional<std::string>> sweep() { return sweep_commit_pending_work(wt_, kTaskId, "implementation", {}); }
};

TEST_F(SweepTest, CommitsEverythingButTheProjectFolder) {
  const std::string before = head();
  auto nothing = sweep();
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt);

  write_text(wt_ / ".korvane/tasks/t1/notes.md", "through the link\n");
  auto project_only = sweep();
  ASSERT_TRUE(project_only) << project_only.error();
  EXPECT_EQ(*project_only, std::nullopt);
  EXPECT_EQ(head(), before);

  write_text(wt_ / "src/app.txt", "changed\n");
  write_text(wt_ / "src/new.txt", "new\n");
  auto swept = sweep();
  ASSERT_TRUE(swept) << swept.error();
  ASSERT_TRUE(swept->has_value());
  EXPECT_EQ(**swept, git(wt_, {"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(git(wt_, {"log", "-1", "--format=%s"}),
            "chore(task-login-ab12): sweep pending work on implementation approval");
  EXPECT_EQ(git(wt_, {"diff", "--name-only", "HEAD~1", "HEAD"}), "src/app.txt\nsrc/new.txt");
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "");
}

TEST_F(SweepTest, WithoutTheExcludesFileThePathspecKeepsTheProjectFolderOut) {
  fs::remove(resolve_git_dir(wt_).value() / "korvane-excludes");
  write_text(wt_ / ".korvane/tasks/t1/notes.md", "through the link\n");
  write_text(wt_ / "src/new.txt", "new\n");
  auto swept = sweep();
  ASSERT_TRUE(swept) << swept.error();
  ASSERT_TRUE(swept->has_value());
  EXPECT_EQ(git(wt_, {"diff", "--name-only", "HEAD~1", "HEAD"}), "src/new.txt");
}

TEST_F(SweepTest, ACommitWithoutIdentityFailsAndLeavesTheChangesStaged) {
  git({"config", "--unset", "user.name"});
  git({"config", "--unset", "user.email"});
  git({"config", "user.useConfigOnly", "true"});
  write_text(wt_ / "src/new.txt", "new\n");
  auto swept = sweep();
  ASSERT_FALSE(swept);
  EXPECT_THAT(swept.error(), StartsWith("git commit failed in worktree " + wt_.string() + ": "));
  EXPECT_THAT(swept.error(), HasSubstr("email"));
  EXPECT_EQ(git(wt_, {"diff", "--cached", "--name-only"}), "src/new.txt");
}

TEST_F(SweepTest, AMissingWorktreeHasNothingToSweep) {
  GitCallRecorder recorder;
  auto swept = sweep_commit_pending_work(root_ / "gone", kTaskId, "review", {});
  ASSERT_TRUE(swept) << swept.error();
  EXPECT_EQ(*swept, std::nullopt);
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace korvane::worktree
