// The shared frame of background agent runs, on real sessions of the stand-in
// agent CLI: a monitor follows its session to the end, a reap stops a live
// agent's tree, and a launch whose bookkeeping fails leaves no agent running.
#include <sys/types.h>

#include <atomic>
#include <signal.h>

#include "agents/monitors/monitor_thread.h"
#include "agents/monitors/session_watch.h"
#include "agents/monitors/watched_launch.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "agents/pty/session_lookup.h"

namespace korvane::agent_monitors {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using chat_launch::testing::AgentStartTest;

class MonitorFrame : public AgentStartTest {
 protected:
  pty::StageSpawnParams waiting_agent() {
    steps(json::array({{{"waitForever", true}}}));
    pty::StageSpawnParams params;
    params.cwd = root_;
    params.task_id = "frame-owner";
    params.stage = "review-run";
    params.prompt = "wait";
    params.permission_mode = "bypassPermissions";
    params.print_mode = true;
    return params;
  }
};

TEST_F(MonitorFrame, AMonitorSeesItsAgentLiveUntilTheSessionEnds) {
  // Both are written on the monitor's thread and read on the test's, hence atomics.
  std::atomic<int> live_polls = 0;
  std::atomic<bool> ended = false;
  auto launched = launch_watched_agent(app_, *state_, waiting_agent(), [&](const std::string& id) {
    // The id is captured by copy because the monitor goes on using it after this callback has
    // returned; the reference is only good for the call.
    return start_monitor(app_, "test", [&, id](MonitorClock& clock) {
      // A null state from the clock ends the loop too. A session that is neither gone nor live is
      // asked again without being counted.
      while (auto* state = clock.wait(10ms)) {
        const auto liveness = session_liveness(*state, id);
        if (liveness == SessionLiveness::gone) break;
        if (liveness == SessionLiveness::live) ++live_polls;
      }
      ended = true;
    });
  });
  ASSERT_TRUE(launched) << launched.error();
  registered(*launched);
  // More than two live polls show that the loop comes round again and does not stop after its
  // first look.
  ASSERT_TRUE(support::eventually([&] { return live_polls > 2; }));
  EXPECT_FALSE(ended);

  EXPECT_TRUE(reap_session(*state_, *launched, "test"));
  EXPECT_TRUE(support::eventually([&] { return ended.load(); }));
  EXPECT_FALSE(in_manager(*launched));
  EXPECT_FALSE(reap_session(*state_, *launched, "test")) << "a second reap finds nothing to stop";
  // An unknown id reads as gone, not as an error, so a monitor also ends when its session has
  // already been dropped.
  EXPECT_EQ(session_liveness(*state_, "no-such-session"), SessionLiveness::gone);
}

TEST_F(MonitorFrame, ALaunchWhoseMonitorCannotStartKillsTheAgent) {
  std::string seen;
  pid_t leader = 0;
  auto launched = launch_watched_agent(app_, *state_, waiting_agent(), [&](const std::string& id) -> Result<void> {
    seen = id;
    auto session = state_->pty_manager.lock()->get_session(id);
    // The pid has to be taken here, while the manager still holds the session; after the failed
    // launch the id leads nowhere. Zero means it was not found.
    if (session) leader = static_cast<pid_t>((*session)->launch().child_pid.value_or(0));
    return fail("Failed to start the test monitor: no threads");
  });
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "Failed to start the test monitor: no threads");
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(in_manager(seen));
  ASSERT_NE(leader, 0) << "the session was registered before its monitor was asked for";
  // Looking through the leader's process session also finds children of the agent, not only the
  // agent itself.
  EXPECT_TRUE(support::eventually([&] { return support::running_in_session(leader).empty(); }))
      << "the agent's tree still runs";
}

}  // namespace
}  // namespace korvane::agent_monitors
