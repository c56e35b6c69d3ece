// Per-key locks: one lock per key, made on first use and kept; the map's own
// lock is never what a caller ends up waiting on.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "store/state/async_mutex.h"
#include "store/state/poison_lock.h"
#include "store/state/state.h"

namespace korvane::state {
namespace {

using korvane::testing::poison_lock;

struct BlockingMap {
  const char* name;
  std::function<Result<std::shared_ptr<PoisonableMutex>>(AppState&, std::string_view)> lock_for;
  std::function<KeyLockMap<PoisonableMutex>&(AppState&)> map;
};

const BlockingMap kBlockingMaps[] = {{"chat_locks", [](AppState& s, std::string_view k) { return s.lock_for_chat(k); },
                                      [](AppState& s) -> auto& {return s.chat_locks;
}  // namespace
}  // namespace korvane::state
, {"build_locks", [](AppState& s, std::string_view k) { return s.lock_for_build(k); },
   [](AppState& s) -> auto& {return s.build_locks;
}
}
, {"spawn_locks", [](AppState& s, std::string_view k) { return s.lock_for_spawn(k); },
   [](AppState& s) -> auto& {return s.spawn_locks;
}
}
,
}
;

TEST(KeyLocks, SameKeySameLockOtherKeyOtherLock) {
  for (const auto& map : kBlockingMaps) {
    SCOPED_TRACE(map.name);
    auto state = AppState::create();
    auto first = map.lock_for(*state, "chat-1").value();
    auto again = map.lock_for(*state, "chat-1").value();
    auto other = map.lock_for(*state, "chat-2").value();
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
  }
  auto state = AppState::create();
  auto task = state->lock_for_task("t-1").value();
  EXPECT_EQ(task, state->lock_for_task("t-1").value());
  EXPECT_NE(task, state->lock_for_task("t-2").value());
}

TEST(KeyLocks, EntryOutlivesEveryHandle) {
  for (const auto& map : kBlockingMaps) {
    SCOPED_TRACE(map.name);
    auto state = AppState::create();
    PoisonableMutex* seen = map.lock_for(*state, "k").value().get();
    EXPECT_EQ(map.map(*state).lock()->count("k"), 1u);
    // All handles are gone; the same lock comes back.
    EXPECT_EQ(map.lock_for(*state, "k").value().get(), seen);
  }
  auto state = AppState::create();
  AsyncMutex* seen = state->lock_for_task("t").value().get();
  EXPECT_EQ(state->lock_for_task("t").value().get(), seen);
}

TEST(KeyLocks, HandingOutALockDoesNotTakeIt) {
  // Asking again for a key whose lock this thread holds must not wait for it.
  auto state = AppState::create();
  auto chat = state->lock_for_chat("c").value();
  auto held = chat->lock();
  EXPECT_EQ(state->lock_for_chat("c").value(), chat);

  auto task = state->lock_for_task("t").value();
  auto task_held = task->try_lock();
  ASSERT_TRUE(task_held.has_value());
  EXPECT_EQ(state->lock_for_task("t").value(), task);
  EXPECT_FALSE(task->try_lock().has_value());
}

TEST(KeyLocks, PoisonedMapGivesItsFaultMessage) {
  for (const auto& map : kBlockingMaps) {
    SCOPED_TRACE(map.name);
    auto state = AppState::create();
    poison_lock(map.map(*state));
    auto got = map.lock_for(*state, "k");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), std::string(map.name) + " poisoned");
  }
  auto state = AppState::create();
  poison_lock(state->task_locks);
  auto got = state->lock_for_task("t");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "task_locks poisoned");
}

TEST(KeyLocks, PoisonedEntryStaysWithItsKey) {
  // Callers report a poisoned entry themselves; the map keeps handing it out.
  auto state = AppState::create();
  poison_lock(*state->lock_for_chat("c").value());
  EXPECT_TRUE(state->lock_for_chat("c").value()->is_poisoned());
  EXPECT_FALSE(state->lock_for_chat("d").value()->is_poisoned());
}

}  // namespace
}  // namespace korvane::state
