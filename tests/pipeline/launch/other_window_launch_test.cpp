// A stage launch beside another korvane window (another process) on the same
// repository: while that window holds the task's agent claim the launch is
// refused before it writes anything, and the claim is seen the other way round
// too, also across a crash retry; once that window has ended, the launch
// starts the agent.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launch_fixture.h"
#include "records/task_state/ownership_probe.h"
#include "support/other_window.h"
#include "support/text_files.h"

namespace korvane::agent_launch::testing {
namespace {

class OtherWindowLaunch : public LaunchTest {
 protected:
  // The other window, started as a process of its own that claims the task's stage agent.
  support::HostProgram start_other_window(const fs::path& claimed) {
    return support::start_other_window(state::stage_agent_claim_key(folder_), claimed);
  }
  static int end_window(support::HostProgram& window) { return support::end_other_window(window); }
};

TEST_F(OtherWindowLaunch, AnAgentOfAnotherWindowRefusesTheLaunchUntilThatWindowEnds) {
  write_state(task_state("scope"));
  const std::string before = disk_text();
  const fs::path claimed = root_ / "claimed";
  auto other = start_other_window(claimed);
  ASSERT_GT(other.pid, 0);
  ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }));

  auto refused = launch("scope");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::string(records::kActiveInAnotherDesktop) + ": " + std::string(kTask) +
                                 " has its agent running in another korvane window on this machine");
  EXPECT_EQ(live_sessions(), 0u);
  EXPECT_EQ(disk_text(), before);

  EXPECT_EQ(end_window(other), 0);
  auto started = launch("scope");
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(live_sessions(), 1u);

  // The agent running here is seen from another window, which cannot claim it.
  auto late = start_other_window(root_ / "late-claimed");
  ASSERT_GT(late.pid, 0);
  EXPECT_EQ(end_window(late), 1);
  EXPECT_FALSE(fs::exists(root_ / "late-claimed"));

  // Once the stopped agent has ended, its claim has gone with it.
  pty::stop_session(*session(started->session_id));
  ASSERT_TRUE(support::eventually([&] { return session(started->session_id) == nullptr; }));
  auto after = start_other_window(root_ / "after-claimed");
  ASSERT_TRUE(support::eventually([&] { return fs::exists(root_ / "after-claimed"); }));
  EXPECT_EQ(end_window(after), 0);
}

// Started at the same moment, the other window and the launch never both win:
// exactly one of them holds the task's agent, round after round.
TEST_F(OtherWindowLaunch, AWindowAndALaunchStartedTogetherNeverBothRunTheAgent) {
  write_state(task_state("scope"));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const fs::path claimed = root_ / ("claimed-" + std::to_string(round));
    auto other = start_other_window(claimed);
    ASSERT_GT(other.pid, 0);
    auto launched = launch("scope");
    // The other window has either claimed (and holds until told) or found the claim taken.
    bool other_holds = false;
    ASSERT_TRUE(support::eventually([&] {
      other_holds = fs::exists(claimed);
      return other_holds || ::waitpid(other.pid, nullptr, WNOHANG) == other.pid;
    }));
    EXPECT_NE(launched.has_value(), other_holds);
    if (launched) pty::stop_session(*session(launched->session_id));
    if (other_holds)
      EXPECT_EQ(end_window(other), 0);
    else {
      ::close(other.input);
      if (other.output) std::fclose(other.output);
    }
  }
}

// A stopped agent may go on through its grace (this one ignores SIGTERM, and the
// grace is long enough that only the test ends it): another window's start waits
// until its program has ended, whether the agent had retries left or none.
TEST_F(OtherWindowLaunch, AStoppedAgentKeepsTheTasksClaimUntilItsProgramHasEnded) {
  support::change_services(*state_, [](app_services::Services& services) {
    services.session_timings.agent_stop_grace = std::chrono::hours(1);
  });
  env("FAKE_CLAUDE_STEPS",
      json::array({{{"ignoreSigterm", true}}, {{"grandchild", true}}, {{"waitForever", true}}}).dump());
  write_state(task_state("scope"));
  struct Case {
    const char* what;
    std::string retries;
  };
  const Case cases[] = {{"with retries left", ""}, {"without retries", "  concurrency:\n    max_retries: 0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(".korvane/config.yaml", config_text(c.retries));
    const fs::path record = root_ / (std::string(c.what) + ".json");
    record_into(record);
    auto started = launch("scope");
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(support::eventually([&] { return fs::exists(record) && recorded(record).contains("grandchildPid"); }));
    const auto agent = session(started->session_id);
    ASSERT_TRUE(agent);

    pty::stop_session(*agent);
    auto during_grace = start_other_window(root_ / "claimed-during-grace");
    ASSERT_GT(during_grace.pid, 0);
    EXPECT_EQ(end_window(during_grace), 1) << "another window could claim a task whose stopped agent still runs";
    EXPECT_FALSE(fs::exists(root_ / "claimed-during-grace"));

    ASSERT_TRUE(pty::kill_session_tree(*agent, std::chrono::seconds(30)));
    ASSERT_TRUE(support::eventually([&] { return session(started->session_id) == nullptr; }));
    auto after = start_other_window(root_ / "claimed-after");
    ASSERT_TRUE(support::eventually([&] { return fs::exists(root_ / "claimed-after"); }));
    EXPECT_EQ(end_window(after), 0);
    fs::remove(root_ / "claimed-after");
  }
}

// A crash retry takes the crashed agent's place in the task's claim: another
// window never starts an agent beside the retried one, and once the retried
// agent is stopped the claim is free again.
TEST_F(OtherWindowLaunch, ACrashRetryKeepsTheTasksClaim) {
  support::change_services(
      *state_, [](app_services::Services& services) { services.session_timings.retry_backoff_second = 10ms; });
  fs::create_directories(root_ / "scripts");
  env("FAKE_CLAUDE_SCRIPTS", (root_ / "scripts").string());
  const fs::path gate = root_ / "first.crash";
  support::write_text(root_ / "scripts" / (std::string(kTask) + ".json"),
                      json{{"steps", {{{"waitForFile", gate.string()}}, {{"exit", 137}}}}}.dump());
  write_state(task_state("implementation"));
  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();
  std::ofstream(gate).flush();
  ASSERT_TRUE(support::eventually([&] { return !emitted("pty:retrying").empty(); }));
  const std::string retried = emitted("pty:retrying")[0]["sessionId"];
  ASSERT_TRUE(support::eventually([&] { return session(retried) != nullptr; }));
  ASSERT_TRUE(support::eventually([&] { return session(started->session_id) == nullptr; }));

  auto other = start_other_window(root_ / "claimed");
  ASSERT_GT(other.pid, 0);
  EXPECT_EQ(end_window(other), 1) << "another window could claim a task whose retried agent runs here";
  EXPECT_FALSE(fs::exists(root_ / "claimed"));

  pty::stop_session(*session(retried));
  ASSERT_TRUE(support::eventually([&] { return session(retried) == nullptr; }));
  auto after = start_other_window(root_ / "after-claimed");
  ASSERT_TRUE(support::eventually([&] { return fs::exists(root_ / "after-claimed"); }));
  EXPECT_EQ(end_window(after), 0);
}

}  // namespace
}  // namespace korvane::agent_launch::testing
