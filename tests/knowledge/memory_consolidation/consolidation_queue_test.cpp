// The triggered runs' slot of a project: one run at a time, the newest due task
// waiting in place of any before it, and the slots held by their state alone.
#include "knowledge/memory_consolidation/consolidation_queue.h"

#include <gtest/gtest.h>

#include "store/state/state.h"

namespace korvane::memory_consolidation {
namespace {

TEST(ConsolidationQueue, OneRunAtATimeWithTheNewestDueTaskWaiting) {
  const auto state = state::AppState::create();
  const std::filesystem::path root = "/projects/queue";
  EXPECT_TRUE(claim_or_wait(*state, root, "t1"));
  EXPECT_FALSE(claim_or_wait(*state, root, "t2"));
  EXPECT_FALSE(claim_or_wait(*state, root, "t3")) << "replaces t2 as the one waiting";
  EXPECT_TRUE(claim_or_wait(*state, "/projects/other", "o1")) << "each project has its own slot";
  EXPECT_EQ(release_or_next(*state, root), "t3");
  EXPECT_EQ(release_or_next(*state, root), std::nullopt);
  EXPECT_TRUE(claim_or_wait(*state, root, "t4")) << "the slot is free again";
}

// A second state of the process (a test beside the bridge) runs its own
// consolidations: a run under way in one never parks the other's due task,
// which would then wait for an end that state never sees.
TEST(ConsolidationQueue, AnotherStatesRunDoesNotHoldTheSlot) {
  const auto one = state::AppState::create();
  const auto other = state::AppState::create();
  const std::filesystem::path root = "/projects/shared";
  ASSERT_TRUE(claim_or_wait(*one, root, "t1"));
  EXPECT_TRUE(claim_or_wait(*other, root, "t2"));
  EXPECT_EQ(release_or_next(*other, root), std::nullopt);
  EXPECT_EQ(release_or_next(*one, root), std::nullopt) << "t2 never waited in the first state";
}

}  // namespace
}  // namespace korvane::memory_consolidation
