// The exclusive file lock between threads, between processes, and across a child's
// spawn; the waiting form; and the lock file that exists only while held.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <thread>

#include "platform/process.h"
#include "agents/statusline/temp_folder.h"
#include "support/blocked_thread.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TempFolder;
using Attempt = FileLock::Attempt;

// The streamed error() is evaluated only when the expectation fails, so it is not read from a
// successful result.
FileLock open_lock(const fs::path& path) {
  auto lock = FileLock::open(path);
  EXPECT_TRUE(lock.has_value()) << lock.error();
  return std::move(lock).value();
}

// An error counts as held_elsewhere, so a failed call is never mistaken for holding the lock.
Attempt attempt(FileLock& lock) {
  auto result = lock.try_lock_exclusive();
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(Attempt::held_elsewhere);
}

// util-linux flock(1) uses flock(2) too: exit 3 when the lock is held elsewhere.
int other_process_try(const fs::path& path) {
  // -n makes flock give up at once instead of waiting, and -E sets the exit code for that case. If
  // the lock is free it runs "true" and exits with 0, so 0 means free and 3 means held.
  auto result = run_process({.program = "flock", .args = {"-n", "-E", "3", path.string(), "true"}});
  EXPECT_TRUE(result.has_value());
  return result ? result->exit_code : -1;
}

TEST(FileLock, CreatesWithoutTruncatingAndRefusesALink) {
  TempFolder folder;
  const fs::path path = folder.path() / "sync.lock";
  bool created = false;
  { ASSERT_TRUE(FileLock::open(folder.path() / "new.lock", &created).has_value()); }
  // The flag reports whether this very call made the file: true on the first open, and reset to
  // false on the second, when the file is already there.
  EXPECT_TRUE(created);
  { ASSERT_TRUE(FileLock::open(folder.path() / "new.lock", &created).has_value()); }
  EXPECT_FALSE(created);
  std::ofstream(path) << "keep";
  { FileLock lock = open_lock(path); }
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");

  // The link dangles. Opening through it would create "elsewhere", so the test checks both the
  // error and that the target is still absent.
  fs::create_symlink(folder.path() / "elsewhere", folder.path() / "link.lock");
  auto linked = FileLock::open(folder.path() / "link.lock");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(folder.path() / "elsewhere"));

  auto missing = FileLock::open(folder.path() / "no-folder" / "sync.lock");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(FileLock, TwoDescriptorsOfOneProcessExcludeEachOther) {
  TempFolder folder;
  const fs::path path = folder.path() / "sync.lock";
  FileLock first = open_lock(path);
  // flock locks belong to the open file description, not to the process. Opening the path twice
  // gives two independent owners, which is what lets threads of one process exclude each other.
  FileLock second = open_lock(path);
  EXPECT_EQ(attempt(first), Attempt::acquired);
  EXPECT_EQ(attempt(first), Attempt::acquired);  // the holder may ask again
  EXPECT_EQ(attempt(second), Attempt::held_elsewhere);
  first = open_lock(folder.path() / "other.lock");  // closing the old descriptor releases it
  EXPECT_EQ(attempt(second), Attempt::acquired);
}

TEST(FileLock, TwoThreadsNeverHoldItTogether) {
  TempFolder folder;
  const fs::path path = folder.path() / "sync.lock";
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> entries{0};
  auto worker = [&] {
    for (int round = 0; round < 200; ++round) {
      FileLock lock = open_lock(path);
      while (attempt(lock) != Attempt::acquired) std::this_thread::yield();
      // fetch_add returns the count from before the call, so anything but 0 means another thread
      // was inside at that moment.
      if (inside.fetch_add(1) != 0) overlap = true;
      entries.fetch_add(1);
      std::this_thread::yield();
      // The count goes down before the lock is released at the end of the round. In the other
      // order the next holder could still see 1 and report a false overlap.
      inside.fetch_sub(1);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(entries.load(), 400);
}

TEST(FileLock, ExcludesAnotherProcess) {
  TempFolder folder;
  const fs::path path = folder.path() / "sync.lock";
  {
    FileLock lock = open_lock(path);
    ASSERT_EQ(attempt(lock), Attempt::acquired);
    // The lock is still in scope here; the closing brace releases it, so the same command succeeds
    // afterwards.
    EXPECT_EQ(other_process_try(path), 3);
  }
  EXPECT_EQ(other_process_try(path), 0);
}

// A child started while we hold the lock must not keep it after we let go.
TEST(FileLock, AChildStartedWhileHeldDoesNotInheritIt) {
  TempFolder folder;
  const fs::path path = folder.path() / "sync.lock";
  const fs::path release = folder.path() / "release";
  const fs::path ready = folder.path() / "ready";
  auto lock = std::make_unique<FileLock>(open_lock(path));
  ASSERT_EQ(attempt(*lock), Attempt::acquired);
  // run_process returns only when the child has ended, so it needs its own thread while the test
  // goes on.
  std::thread child([&] {
    ProcessCommand command{
        .program = "sh",
        .args = {"-c", ": > '" + ready.string() + "'; while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done"}};
    // Bounds the shell's polling loop in case the release file never appears.
    command.time_limit = std::chrono::seconds(20);
    EXPECT_TRUE(run_process(command).has_value());
  });
  // Waits up to 2000 times 5 ms, about 10 seconds, for the sign that the child has really started.
  // Letting go earlier would not test a running child.
  for (int i = 0; i < 2000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The child is still alive here. Had it inherited the descriptor, the open file description and
  // its lock would outlive this reset, and the next attempt would report held_elsewhere.
  lock.reset();
  FileLock again = open_lock(path);
  EXPECT_EQ(attempt(again), Attempt::acquired);
  // Creating this file ends the child's loop, so it must come before the join.
  std::ofstream(release.string()).put('x');
  child.join();
}

TEST(FileLock, TheWaitingFormReturnsOnceTheHolderLetsGo) {
  TempFolder folder;
  const fs::path path = folder.path() / "wait.lock";
  auto holder = std::make_unique<FileLock>(open_lock(path));
  ASSERT_EQ(attempt(*holder), Attempt::acquired);
  std::atomic<bool> acquired{false};
  support::CallingThread waiting;
  std::thread waiter([&] {
    FileLock lock = open_lock(path);
    waiting.calling();
    EXPECT_TRUE(lock.lock_exclusive().has_value());
    acquired = true;
  });
  // Only once the waiter is blocked inside the flock call does the check below mean something;
  // before that, acquired would be false simply because the thread had not got there.
  EXPECT_TRUE(waiting.blocks_in({SYS_flock}));
  EXPECT_FALSE(acquired.load());
  // The holder must let go before the join, or the waiter would never finish.
  holder.reset();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

// The holder removes the file before letting go; a waiter that then wakes on the
// removed file locks the one that stands at the path instead.
TEST(HeldLockFile, ExistsOnlyWhileHeldAndWaitersMeetOnTheNewFile) {
  TempFolder folder;
  const fs::path path = folder.path() / "key.lock";
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto worker = [&] {
    for (int round = 0; round < 200; ++round) {
      // The lock lives for one round, so the file is made and removed again and again while the
      // other two threads compete for the same path.
      auto held = HeldLockFile::acquire(path);
      ASSERT_TRUE(held.has_value()) << held.error();
      if (inside.fetch_add(1) != 0) overlap = true;
      struct stat status {};
      // The file must stand at the path for as long as the lock is held. If a holder removed
      // another's file, this lstat would fail.
      EXPECT_EQ(::lstat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0600u);
      inside.fetch_sub(1);
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(overlap.load());
  // After the last release nobody is left to recreate the file.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(HeldLockFile::acquire(folder.path() / "no-folder" / "key.lock").has_value());
}

}  // namespace
}  // namespace korvane::platform
