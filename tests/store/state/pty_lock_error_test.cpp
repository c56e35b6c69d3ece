// A poisoned terminal-manager lock is reported by name and released first.
#include "store/state/pty_lock_error.h"

#include <gtest/gtest.h>

#include "store/state/poison_lock.h"

namespace korvane::state {
namespace {

TEST(PtyLockError, ReleasesTheLockAndNamesIt) {
  Guarded<pty::PtyManager> manager(50u);
  korvane::testing::poison_lock(manager);
  auto guard = manager.lock();
  ASSERT_TRUE(guard.poisoned());
  EXPECT_EQ(agent_pty_manager_lock_error(std::move(guard)),
            "Failed to lock PTY manager: poisoned lock: another task failed inside");
  // Released: another holder gets it at once.
  EXPECT_TRUE(manager.lock().poisoned());
}

}  // namespace
}  // namespace korvane::state
