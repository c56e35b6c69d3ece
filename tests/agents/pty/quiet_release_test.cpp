// The release after a quiet spell: one release after the last of a run of calls, one
// more for a later spell, none once its owner goes; and the sessions' ends ask for it,
// also while another session still runs.
#include "agents/pty/quiet_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "live_session.h"

namespace korvane::pty::testing {
namespace {

using support::eventually;

TEST(QuietRelease, ARunOfCallsGivesOneReleaseAfterTheLast) {
  std::atomic<int> released{0};
  QuietRelease quiet([&] { ++released; });
  const auto first = std::chrono::steady_clock::now();
  for (int call = 0; call < 5; ++call) {
    quiet.after_quiet(200ms);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(eventually([&] { return quiet.releases() == 1; }));
  // Not before the spell that the last call began had passed.
  EXPECT_GE(std::chrono::steady_clock::now() - first, 400ms);
  EXPECT_EQ(released, 1);

  quiet.after_quiet(10ms);
  ASSERT_TRUE(eventually([&] { return quiet.releases() == 2; }));
  EXPECT_EQ(released, 2);
}

TEST(QuietRelease, AReleaseStillWaitingWhenItsOwnerGoesNeverRuns) {
  std::atomic<int> released{0};
  {
    QuietRelease quiet([&] { ++released; });
    quiet.after_quiet(std::chrono::hours(1));
  }
  EXPECT_EQ(released, 0);
  QuietRelease never_asked([&] { ++released; });
}

class ReleaseAfterSessions : public LiveSessionTest {
 protected:
  void SetUp() override {
    LiveSessionTest::SetUp();
    auto timings = session_timings();
    timings.quiet_before_release = 50ms;
    set_session_timings(timings);
  }
  std::size_t releases() { return state_->kept.get<QuietRelease>().releases(); }
};

// Each start and stop of an agent leaves its passing blocks free in the allocator's heaps;
// without the release they stayed the program's for good (bench/agent_rounds).
TEST_F(ReleaseAfterSessions, ASessionsEndHandsBackFreePagesOnceQuietWhileAnotherRuns) {
  auto [running, running_terminal] = spawn("sleep 60");
  ASSERT_TRUE(running);
  EXPECT_EQ(releases(), 0u);
  auto [short_lived, short_terminal] = spawn("echo one");
  ASSERT_TRUE(short_lived);
  ASSERT_TRUE(exit_of(short_lived->session_id()));
  ASSERT_TRUE(eventually([&] { return releases() == 1; }));

  stop_session(*running);
  ASSERT_TRUE(exit_of(running->session_id()));
  ASSERT_TRUE(eventually([&] { return releases() == 2; }));
}

}  // namespace
}  // namespace korvane::pty::testing
