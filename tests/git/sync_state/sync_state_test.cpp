// The sync status flags under a real poisonable lock, and git show against a
// real temporary repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "store/state/poison_lock.h"
#include "git/sync_state/git_show.h"
#include "git/sync_state/sync_flags.h"

namespace korvane::sync_state {
namespace {

namespace fs = std::filesystem;

// Checks the functions that read and set the sync flags of a lock-guarded status, then git_show on
// a small repository made for each test. The flag functions are templates over the status type, so
// the Mode and Status declared here are enough to drive them. Two rules run through the flag
// tests: a poisoned lock reads as online and not diverged, and the emit callback runs after the
// lock is released.
enum class Mode { online, offline, paused };
// Only online answers true, which is what puts paused on the offline side.
bool is_online(Mode mode) { return mode == Mode::online; }

struct Status {
  Mode mode = Mode::online;
  bool syncing = false;
  bool diverged = false;
};

TEST(SyncFlags, OfflineAndPausedCountAsOffline) {
  // The first element spells out std::pair so that the list's type can be deduced; the two braced
  // elements then convert to it.
  for (const auto& [mode, offline] : {std::pair{Mode::online, false}, {Mode::offline, true}, {Mode::paused, true}}) {
    Guarded<Status> status;
    // The guard is a temporary that ends with this statement, so the lock is free again when the
    // next line reads the status.
    status.lock()->mode = mode;
    EXPECT_EQ(is_sync_offline(status), offline);
  }
  Guarded<Status> diverged;
  diverged.lock()->diverged = true;
  EXPECT_TRUE(is_sync_diverged(diverged));
}

TEST(SyncFlags, APoisonedLockReadsOnlineAndNotDiverged) {
  Guarded<Status> status;
  {
    // Both fields are set to the opposite of what is expected below, so the false answers show
    // that the stored values were not used. The inner block ends the guard before the lock is
    // poisoned.
    auto held = status.lock();
    held->mode = Mode::paused;
    held->diverged = true;
  }
  testing::poison_lock(status);
  EXPECT_FALSE(is_sync_offline(status));
  EXPECT_FALSE(is_sync_diverged(status));
  int emits = 0;
  // On a healthy lock a second start emits nothing, as the racing test shows; here both calls
  // emit, giving 2.
  mark_sync_started(status, [&] { ++emits; });
  mark_sync_started(status, [&] { ++emits; });
  EXPECT_EQ(emits, 2);  // the emit is still asked for
}

TEST(SyncFlags, OnlyTheFirstOfRacingCyclesEmits) {
  Guarded<Status> status;
  std::atomic<int> emits = 0;
  std::vector<std::thread> cycles;
  for (int i = 0; i < 8; ++i) {
    cycles.emplace_back([&] {
      mark_sync_started(status, [&] {
        EXPECT_FALSE(status.is_poisoned());
        // Taking the lock inside the callback would hang if mark_sync_started still held it.
        EXPECT_TRUE(status.lock()->syncing);  // the lock is free again while emitting
        ++emits;
      });
    });
  }
  // The threads use status and emits by reference, so they must end before the count is read and
  // before these locals go.
  for (auto& cycle : cycles) cycle.join();
  EXPECT_EQ(emits.load(), 1);
}

class GitShow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-gitshow-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder
    // name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    repo_ = pattern;
    std::ofstream(repo_ / "notes.txt") << "caf\xC3\xA9\n";
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would
    // be read as one escape.
    std::ofstream(repo_ / "raw.bin") << "a\xFF"
                                        "b";
    // The identity goes on the command line, so the commit works without a configured git user.
    const std::string git = "git -C '" + repo_.string() + "' -c user.email=t@example.com -c user.name=t ";
    ASSERT_EQ(std::system((git + "init -q && " + git + "add . && " + git + "commit -qm one").c_str()), 0);
  }
  void TearDown() override { fs::remove_all(repo_); }
  fs::path repo_;
};

TEST_F(GitShow, GivesTheContentOrTheEmptyText) {
  EXPECT_EQ(git_show(repo_, "HEAD:notes.txt", worktree::GitTimeLimits{}), "caf\xC3\xA9\n");
  // The byte FF is not valid UTF-8 and comes back as U+FFFD, three bytes long, so the 3 bytes of
  // the file become 5.
  EXPECT_EQ(git_show(repo_, "HEAD:raw.bin", worktree::GitTimeLimits{}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(git_show(repo_, "HEAD:missing.txt", worktree::GitTimeLimits{}), "");
  EXPECT_EQ(git_show(repo_, "no-such-revision", worktree::GitTimeLimits{}), "");
  EXPECT_EQ(git_show(repo_ / "not-a-repo", "HEAD:notes.txt", worktree::GitTimeLimits{}), "");
  // A revision that starts with a dash could be taken by git as an option and create the file; the
  // next check proves that it did not.
  EXPECT_EQ(git_show(repo_, "--output=" + (repo_ / "planted").string(), worktree::GitTimeLimits{}), "");
  EXPECT_FALSE(fs::exists(repo_ / "planted"));
}

}  // namespace
}  // namespace korvane::sync_state
