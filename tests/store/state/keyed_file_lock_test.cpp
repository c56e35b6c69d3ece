// The keyed file lock: one lock per guarded file however it is spelt, taken again
// by its holder, excluding other threads and (through the per-user lock file)
// other processes, and leaving no lock file behind.
#include "store/state/keyed_file_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "support/blocked_thread.h"

namespace korvane::state {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KeyedFileLockTest : public ::testing::Test {
 protected:
  fs::path locks() const { return home_.path() / ".korvane" / "locks"; }
  std::size_t lock_files() const {
    std::error_code ignored;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(locks(), ignored); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  support::TempFolder home_;
  support::TempFolder project_;
  support::ScopedEnv env_{"HOME", home_.path().string()};
};

// The name is part of what two korvane builds must agree on: it never changes.
TEST_F(KeyedFileLockTest, LockFileNamesAreFixedByThePath) {
  EXPECT_EQ(lock_file_name("/home/builder/project/.korvane/tasks/task-a"), "2253d45df8274f6b-task-a.lock");
  EXPECT_EQ(lock_file_name("/p/.korvane/x y\xC3\xA9").substr(16), "-x_y__.lock");
  EXPECT_NE(lock_file_name("/a/tasks/t"), lock_file_name("/b/tasks/t"));
}

// Threads reaching one file by other spellings (a link, "..", a trailing
// separator) meet on one lock: no read-modify-write of a counter is lost.
TEST_F(KeyedFileLockTest, EverySpellingOfAFileSharesOneLock) {
  const fs::path task = project_.path() / ".korvane" / "tasks" / "task-a";
  fs::create_directories(task);
  fs::create_directory_symlink(project_.path() / ".korvane", project_.path() / "linked");
  const fs::path counter = task / "count";
  support::write_text(counter, "0");
  const std::vector<fs::path> spellings = {task, project_.path() / "linked" / "tasks" / "task-a",
                                           task / ".." / "task-a", fs::path(task.string() + "/")};
  constexpr int kEach = 200;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (const auto& spelling : spellings) {
    threads.emplace_back([&, spelling] {
      for (int i = 0; i < kEach; ++i) {
        auto held = lock_guarded_path(spelling);
        if (!held) {
          ++failed;
          continue;
        }
        const int value = std::stoi(support::read_text(counter));
        std::ofstream(counter, std::ios::trunc) << value + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(support::read_text(counter), std::to_string(kEach * spellings.size()));
  EXPECT_EQ(lock_files(), 0u);
  struct stat folder {};
  ASSERT_EQ(::stat(locks().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(KeyedFileLockTest, TheHolderTakesItAgainAndOthersWaitForTheLastRelease) {
  const fs::path file = project_.path() / "state.json";
  auto outer = std::make_optional(lock_guarded_path(file));
  ASSERT_TRUE(*outer) << (*outer).error();
  auto inner = std::make_optional(lock_guarded_path(file));
  ASSERT_TRUE(*inner) << (*inner).error();
  EXPECT_EQ(lock_files(), 1u);

  std::atomic<bool> entered{false};
  support::CallingThread waiting;
  std::thread other([&] {
    waiting.calling();
    auto held = lock_guarded_path(file);
    EXPECT_TRUE(held) << held.error();
    entered = true;
  });
  auto other_file = lock_guarded_path(project_.path() / "task.md");  // another key never waits
  ASSERT_TRUE(other_file) << other_file.error();
  // Asleep on the key, in the process's own lock or the file's; a release that
  // let it go would have woken it before the release returned.
  EXPECT_TRUE(waiting.blocks_in({SYS_futex, SYS_flock}));
  inner.reset();
  EXPECT_TRUE(waiting.blocks_in({SYS_futex, SYS_flock}));
  EXPECT_FALSE(entered.load());
  outer.reset();
  other.join();
  EXPECT_TRUE(entered.load());
}

// util-linux flock(1) uses flock(2) too: while we hold the key, another process
// cannot lock its lock file (exit 3); after we let go it can.
TEST_F(KeyedFileLockTest, AnotherProcessIsKeptOutOfTheLockFile) {
  const fs::path file = fs::canonical(project_.path()) / "actions.json";
  const fs::path lock_file = locks() / lock_file_name(file);
  auto other_try = [&] {
    auto result = platform::run_process({.program = "flock", .args = {"-n", "-E", "3", lock_file.string(), "true"}});
    EXPECT_TRUE(result.has_value());
    return result ? result->exit_code : -1;
  };
  {
    auto held = lock_guarded_path(file);
    ASSERT_TRUE(held) << held.error();
    ASSERT_TRUE(fs::exists(lock_file));
    EXPECT_EQ(other_try(), 3);
  }
  EXPECT_FALSE(fs::exists(lock_file));
  EXPECT_EQ(other_try(), 0);
}

}  // namespace
}  // namespace korvane::state
