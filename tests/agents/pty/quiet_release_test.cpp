// The release after a quiet spell: one release after the last of a run of calls, one
// more for a later spell, none once its owner goes; and the sessions' ends ask for it,
// also while another session still runs.
#include "agents/pty/quiet_release.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "live_session.h"
#include "support/blocked_thread.h"

namespace korvane::pty::testing {
namespace {

using support::eventually;

// The threads of this process.
std::set<pid_t> own_threads() {
  std::set<pid_t> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  return threads;
}

// Each call starts the spell again: a call made while the release's thread waits out a
// spell of an hour moves its end, and of the run of calls the last decides when the one
// release comes. A spell is waited out in full before it (a busy machine only makes it later).
TEST(QuietRelease, ARunOfCallsGivesOneReleaseAfterTheLast) {
  std::atomic<int> released{0};
  QuietRelease quiet([&] { ++released; });
  const std::set<pid_t> before = own_threads();
  quiet.after_quiet(std::chrono::hours(1));
  pid_t waiter = 0;
  ASSERT_TRUE(eventually([&] {
    for (pid_t thread : own_threads())
      if (!before.contains(thread)) waiter = thread;
    return waiter != 0 && support::thread_sleeps_in(waiter, {SYS_futex});
  })) << "the release's thread never began to wait out its spell";
  quiet.after_quiet(std::chrono::hours(1));
  quiet.after_quiet(10ms);
  ASSERT_TRUE(eventually([&] { return quiet.releases() == 1; }));
  EXPECT_EQ(released, 1);

  const auto asked = std::chrono::steady_clock::now();
  quiet.after_quiet(300ms);
  ASSERT_TRUE(eventually([&] { return quiet.releases() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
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
