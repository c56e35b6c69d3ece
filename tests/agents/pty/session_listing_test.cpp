// The ledger row of a freshly spawned agent goes through the application's
// ledger lock; a poisoned lock writes nothing. The session list follows the
// manager and says a poisoned manager lock by name.
#include "agents/pty/session_listing.h"

#include <gtest/gtest.h>

#include "agents/session_ledger/session_ledger.h"
#include "store/state/poison_lock.h"
#include "support/task_project.h"

namespace korvane::pty {
namespace {

class SessionListing : public support::TaskProjectTest {};

TEST_F(SessionListing, LedgerRowsAreAppendedUnderTheLedgerLock) {
  const records::SessionLedgerRow row{
      "uuid-1", "stage", std::string(support::kTaskId), "review", "2026-03-01T10:00:00Z", "pty-1"};
  ASSERT_TRUE(record_session_in_ledger(*state_, row, root_));
  EXPECT_EQ(session_ledger::load_session_ledger(root_).value(), std::vector<records::SessionLedgerRow>{row});

  korvane::testing::poison_lock(state_->session_ledger_mutex);
  auto refused = record_session_in_ledger(*state_, row, root_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "session_ledger_mutex poisoned: poisoned lock: another task failed inside");
  EXPECT_EQ(session_ledger::load_session_ledger(root_)->size(), 1u);
}

TEST_F(SessionListing, TheListFollowsTheManager) {
  EXPECT_TRUE(list_pty_sessions(*state_)->empty());
  add_session("s1", "review");
  auto listed = list_pty_sessions(*state_).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (records::PtySessionInfo{"s1", std::string(support::kTaskId), "running", "review", std::nullopt,
                                                std::nullopt}));
  korvane::testing::poison_lock(state_->pty_manager);
  EXPECT_EQ(list_pty_sessions(*state_).error(),
            "Failed to lock PTY manager: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace korvane::pty
