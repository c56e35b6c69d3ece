// The project sync lock across threads, across processes, and through a worktree's link.
#include "git/worktree/sync_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "git_fixture.h"
#include "support/build_paths.h"

namespace korvane::worktree {
namespace {

using testing::ScopedEnv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A main checkout `repo` with its .korvane folder, and a linked worktree
// `worktree` whose .korvane links to it, as create_worktree leaves them.
class SyncLockTest : public testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    git({"worktree", "add", "-q", "-b", "feature/t1", (root_ / "worktree").string()});
    fs::remove_all(root_ / "worktree" / ".korvane");
    fs::create_directory_symlink(root_ / "repo" / ".korvane", root_ / "worktree" / ".korvane");
  }

  fs::path lock_file() const { return root_ / "repo" / ".korvane" / ".sync.lock"; }

  // A folder outside the repository that a committed link could name.
  fs::path victim() const {
    fs::create_directories(root_ / "victim");
    return root_ / "victim";
  }
  static bool is_empty(const fs::path& folder) { return fs::directory_iterator(folder) == fs::directory_iterator(); }
};

TEST_F(SyncLockTest, TheForcedFallbackFailsAtOnceAndCreatesNothing) {
  ScopedEnv force(kForceFlockFallbackVariable, "");
  const auto guard = acquire_sync_lock(root_ / "repo");
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), "flock simulated unsupported: KORVANE_FORCE_FLOCK_FALLBACK");
  EXPECT_EQ(guard.error().size(), 57u);
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(SyncLockTest, AMissingProjectFolderIsNotCreated) {
  const auto guard = acquire_sync_lock(root_ / "elsewhere");
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), "Failed to open sync lock at " + (root_ / "elsewhere" / ".korvane" / ".sync.lock").string() +
                               ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

// A collaborator can commit .korvane as a link: the lock file must not land
// where it points, and the refusal says what is wrong.
TEST_F(SyncLockTest, AMainCheckoutWhoseProjectFolderIsALinkIsRefused) {
  const fs::path target = victim();
  fs::rename(repo_ / ".korvane", root_ / "kept");
  fs::create_directory_symlink(target, repo_ / ".korvane");
  for (const fs::path& folder : {repo_, root_ / "worktree"}) {
    const auto guard = acquire_sync_lock(folder, {.wait_limit = 0ms});
    ASSERT_FALSE(guard.has_value()) << folder;
    EXPECT_EQ(guard.error(), (repo_ / ".korvane").string() +
                                 " is a symbolic link, not a folder: korvane writes the project's tasks only into a "
                                 ".korvane folder of the repository itself. Replace the link with the folder.");
  }
  EXPECT_TRUE(is_empty(target));
}

TEST_F(SyncLockTest, AWorktreeLinkThatPointsElsewhereIsRefused) {
  const fs::path target = victim();
  fs::remove(root_ / "worktree" / ".korvane");
  fs::create_directory_symlink(target, root_ / "worktree" / ".korvane");
  const auto guard = acquire_sync_lock(root_ / "worktree", {.wait_limit = 0ms});
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), (root_ / "worktree" / ".korvane").string() + " links to " + target.string() +
                               ", not to the main checkout's " + (repo_ / ".korvane").string() +
                               ": korvane writes the project's files only there.");
  EXPECT_TRUE(is_empty(target));
  // The main checkout's own lock is unaffected.
  EXPECT_TRUE(acquire_sync_lock(repo_, {.wait_limit = 0ms}).has_value());
}

TEST_F(SyncLockTest, AWorktreeAndItsRepositoryShareOneLock) {
  auto held = acquire_sync_lock(root_ / "repo");
  ASSERT_TRUE(held.has_value()) << held.error();
  const auto start = std::chrono::steady_clock::now();
  const auto waited = acquire_sync_lock(root_ / "worktree", {.wait_limit = 300ms, .poll_interval = 20ms});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error(), "sync lock timeout: another sync is in progress (waited 0.3s) at " + lock_file().string());
  EXPECT_TRUE(is_sync_lock_timeout(waited.error()));
  EXPECT_EQ(std::string(kSyncLockTimeoutPrefix).size(), 18u);
}

TEST_F(SyncLockTest, AReleasedLockIsGrantedWithinAPollInterval) {
  auto held = std::make_optional(acquire_sync_lock(root_ / "repo").value());
  std::atomic<bool> released{false};
  std::chrono::steady_clock::time_point release_time;
  std::thread releaser([&] {
    std::this_thread::sleep_for(150ms);
    release_time = std::chrono::steady_clock::now();
    held.reset();
    released = true;
  });
  const auto waited = acquire_sync_lock(root_ / "worktree", {.wait_limit = 10000ms, .poll_interval = 100ms});
  const auto granted = std::chrono::steady_clock::now();
  releaser.join();
  ASSERT_TRUE(waited.has_value()) << waited.error();
  EXPECT_TRUE(released.load());
  // Half the wait limit: granted at a poll after the release, never at the limit,
  // however late a loaded machine runs the poll.
  EXPECT_LT(granted - release_time, 5000ms);
}

TEST_F(SyncLockTest, TwoThreadsOfOneProcessExcludeEachOther) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto worker = [&](const fs::path& folder) {
    for (int round = 0; round < 50; ++round) {
      auto guard = acquire_sync_lock(folder, {.wait_limit = 10000ms, .poll_interval = 1ms});
      ASSERT_TRUE(guard.has_value()) << guard.error();
      if (inside.fetch_add(1) != 0) overlap = true;
      std::this_thread::yield();
      inside.fetch_sub(1);
    }
  };
  std::thread a(worker, root_ / "repo"), b(worker, root_ / "worktree");
  a.join();
  b.join();
  EXPECT_FALSE(overlap.load());
}

TEST_F(SyncLockTest, AnotherProcessHoldingTheLockKeepsUsOut) {
  const fs::path ready = root_ / "ready", release = root_ / "release";
  std::optional<Result<platform::ProcessResult>> holder_result;
  std::thread holder([&] {
    holder_result = platform::run_process({.program = support::build_bin_dir() + "/sync_lock_holder",
                                           .args = {(root_ / "worktree").string(), ready.string(), release.string()},
                                           .time_limit = std::chrono::milliseconds(40000)});
  });
  for (int i = 0; i < 4000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(ready));
  const auto refused = acquire_sync_lock(root_ / "repo", {.wait_limit = 200ms, .poll_interval = 20ms});
  testing::write_text(release, "x");
  holder.join();
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(is_sync_lock_timeout(refused.error()));
  ASSERT_TRUE(holder_result && holder_result->has_value());
  EXPECT_TRUE((*holder_result)->success()) << (*holder_result)->err;
  EXPECT_TRUE(acquire_sync_lock(root_ / "repo", {.wait_limit = 0ms}).has_value());
  EXPECT_TRUE(fs::exists(lock_file()));
  EXPECT_EQ(fs::file_size(lock_file()), 0u);
}

class SyncLockExcludes : public testing::GitRepoTest {};

TEST_F(SyncLockExcludes, ALockFileMadeByAnOlderBuildIsKeptOutOfGit) {
  // An older build made the file and never listed it in the excludes.
  write(".korvane/.sync.lock", "");
  for (int round = 0; round < 2; ++round) {
    auto guard = acquire_sync_lock(repo_);
    ASSERT_TRUE(guard.has_value()) << guard.error();
  }
  git({"add", "-A"});
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "");
  const std::string excludes = testing::read_text(repo_ / ".git/info/exclude");
  std::size_t listed = 0;
  for (auto at = excludes.find("/.korvane/.sync.lock\n"); at != std::string::npos;
       at = excludes.find("/.korvane/.sync.lock\n", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, 1u);
}

TEST(SyncLockFallbackLine, NamesTheOperationWhenGiven) {
  ::testing::internal::CaptureStderr();
  print_sync_lock_fallback("merge_worktree", "boom");
  print_sync_lock_fallback("", "boom");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[korvane] merge_worktree: sync lock unavailable, proceeding without serialisation: boom\n"
            "[korvane] sync lock unavailable, proceeding without serialisation: boom\n");
}

}  // namespace
}  // namespace korvane::worktree
