// A lock is poisoned exactly when an exception escapes one of its holders.
#include "store/state/guarded.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "store/state/poison_lock.h"
#include "support/blocked_thread.h"

namespace korvane {
namespace {

using testing::poison_lock;

TEST(PoisonableMutex, StaysCleanWhenHoldersFinishNormally) {
  Guarded<int> value(1);
  { *value.lock() += 1; }
  {
    auto held = value.lock();
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {}
  }
  EXPECT_FALSE(value.is_poisoned());
  auto held = value.lock_or_fail("Failed to lock value: ");
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(**held, 2);
}

TEST(PoisonableMutex, EscapingExceptionPoisonsForGood) {
  Guarded<std::string> value("kept");
  poison_lock(value);
  EXPECT_TRUE(value.is_poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto held = value.lock_or_fail("Failed to lock repo_path: ");
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error(), "Failed to lock repo_path: poisoned lock: another task failed inside");
  }
  // A clean holder afterwards does not clear the mark.
  {
    auto held = value.lock();
    EXPECT_TRUE(held.poisoned());
    EXPECT_EQ(*held, "kept");
  }
  EXPECT_TRUE(value.is_poisoned());
}

TEST(PoisonableMutex, LockTakenDuringUnwindingIsNotPoisonedByThatUnwinding) {
  // A destructor that runs while an exception is already in flight may take
  // and release a lock; only exceptions that start while it is held count.
  Guarded<int> value(0);
  struct UsesLockWhenDestroyed {
    Guarded<int>& value;
    ~UsesLockWhenDestroyed() { *value.lock() += 1; }
  };
  try {
    UsesLockWhenDestroyed user{value};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(value.is_poisoned());
  EXPECT_EQ(*value.lock(), 1);
}

TEST(PoisonableMutex, EarlyUnlockBeforeFailureLeavesLockClean) {
  PoisonableMutex mutex;
  try {
    auto held = mutex.lock();
    held.unlock();
    throw std::runtime_error("after release");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonableMutex, PoisonedGuardStillHoldsUntilReleased) {
  // The caller can quote the poisoning and release before returning.
  PoisonableMutex mutex;
  poison_lock(mutex);
  auto held = mutex.lock();
  ASSERT_TRUE(held.poisoned());
  ASSERT_TRUE(held.owns_lock());

  std::atomic<bool> other_got_it{false};
  support::CallingThread waiting;
  std::thread other([&] {
    waiting.calling();
    auto theirs = mutex.lock();
    other_got_it = true;
  });
  // The other thread cannot get in while the poisoned guard is alive: it sleeps on the mutex.
  EXPECT_TRUE(waiting.blocks_in({SYS_futex}));
  EXPECT_FALSE(other_got_it.load());
  held.unlock();
  other.join();
  EXPECT_TRUE(other_got_it.load());
}

TEST(PoisonableMutex, MovedGuardReleasesOnce) {
  PoisonableMutex mutex;
  {
    auto first = mutex.lock();
    auto second = std::move(first);
    EXPECT_FALSE(first.owns_lock());
    EXPECT_TRUE(second.owns_lock());
  }
  auto again = mutex.lock_or_fail("x: ");
  EXPECT_TRUE(again.has_value());
}

TEST(PoisonableMutex, SerialisesThreads) {
  Guarded<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        auto held = counter.lock();
        int seen = *held;
        *held = seen + 1;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock(), 40000);
}

}  // namespace
}  // namespace korvane
