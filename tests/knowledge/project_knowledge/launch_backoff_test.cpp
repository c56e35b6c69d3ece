// The start gate of background agent runs: one start per wait while no run is
// seen to end well, a wait that doubles up to its longest, a start that did not
// happen given back, and a good run that opens the gate at once.
#include <gtest/gtest.h>

#include <chrono>

#include "knowledge/project_knowledge/launch_backoff.h"

namespace korvane::project_knowledge {
namespace {

using namespace std::chrono_literals;

TEST(LaunchBackoff, StartsOncePerWaitDoublingUpToTheLongest) {
  std::chrono::steady_clock::time_point now{};
  LaunchBackoff gate({.first_wait = 10min, .longest_wait = 35min}, [&] { return now; });
  ASSERT_TRUE(gate.try_claim("/p"));
  // The waits after each start: 10, 20, then 35 (not 40) and 35 again.
  for (const auto wait : {10min, 20min, 35min, 35min}) {
    now += wait - 1s;
    EXPECT_FALSE(gate.try_claim("/p")) << "before " << wait.count() << " minutes";
    now += 1s;
    EXPECT_TRUE(gate.try_claim("/p")) << "after " << wait.count() << " minutes";
  }
  EXPECT_TRUE(gate.try_claim("/other")) << "each project has its own gate";
}

TEST(LaunchBackoff, AStartGivenBackAndAGoodRunOpenTheGate) {
  std::chrono::steady_clock::time_point now{};
  LaunchBackoff gate({.first_wait = 10min, .longest_wait = 6h}, [&] { return now; });
  ASSERT_TRUE(gate.try_claim("/p"));
  gate.release("/p");
  EXPECT_TRUE(gate.try_claim("/p")) << "a start that did not happen holds nothing back";
  now += 10min;
  ASSERT_TRUE(gate.try_claim("/p"));
  gate.release("/p");
  now += 1min;
  EXPECT_TRUE(gate.try_claim("/p")) << "given back, the wait is the one before the claim";
  EXPECT_FALSE(gate.try_claim("/p"));
  now += 19min;
  EXPECT_FALSE(gate.try_claim("/p")) << "the second unsettled start waits twice as long";
  gate.succeeded("/p");
  EXPECT_TRUE(gate.try_claim("/p"));
  now += 10min;
  EXPECT_TRUE(gate.try_claim("/p")) << "after a good run the wait starts from the first again";
}

}  // namespace
}  // namespace korvane::project_knowledge
