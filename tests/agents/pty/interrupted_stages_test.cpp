// Stages whose agent went away with the application: found from the task's
// events at project open, one warning and one crash mark each, told to the
// window once, and never while the agent still runs (a live session of this
// process, or a process of another window that carries the session's mark).
#include "agents/pty/interrupted_stages.h"

#include <gtest/gtest.h>

#include "agents/pty/live_session.h"
#include "agents/pty/task_states.h"

namespace korvane::pty {
namespace {

using records::StageStatus;
using testing::task_state;

nlohmann::json started(std::string session, std::string stage = "implementation") {
  return {{"type", "stage_agent_started"},
          {"timestamp", "2026-01-01T00:00:01Z"},
          {"session_id", session},
          {"stage", stage},
          {"mode", "initial"}};
}
nlohmann::json exited(std::string session) {
  return {{"type", "agent_exited"},
          {"timestamp", "2026-01-01T00:00:02Z"},
          {"session_id", session},
          {"exit_code", 0},
          {"timed_out", false}};
}

TEST(UnendedAgentSession, OnlyAnInProgressStageWhoseLastAgentStartHasNoEnd) {
  struct Case {
    const char* name;
    StageStatus status;
    std::vector<nlohmann::json> events;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"started, never ended", StageStatus::in_progress, {started("s1")}, "s1"},
      {"the later start counts", StageStatus::in_progress, {started("s1"), exited("s1"), started("s2")}, "s2"},
      {"ended after its start", StageStatus::in_progress, {started("s1"), exited("s1")}, std::nullopt},
      {"no agent started yet", StageStatus::in_progress, {}, std::nullopt},
      {"a start of another stage", StageStatus::in_progress, {started("s1", "scope")}, std::nullopt},
      {"waiting for approval", StageStatus::awaiting_approval, {started("s1")}, std::nullopt},
      {"failed", StageStatus::failed, {started("s1")}, std::nullopt},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.name);
    EXPECT_EQ(unended_agent_session(task_state(check.status, check.events)), check.expected);
  }
}

class InterruptedStagesTest : public testing::LiveSessionTest {};

TEST_F(InterruptedStagesTest, MarkedOnceAtOpenToldOnceAndNeverWhileTheAgentStillRuns) {
  write_state(task_state(StageStatus::in_progress, {started("gone-session")}));
  auto found = report_interrupted_stages(app_, *state_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].task_id, support::kTaskId);
  EXPECT_EQ(found[0].stage, "implementation");
  EXPECT_EQ(found[0].session_id, "gone-session");
  // The stage's events say that its agent ended with the application; the
  // stage itself stays as the agent left it, to be resumed.
  auto events = disk_state().events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["type"], "stage_agent_crashed");
  EXPECT_EQ(events[1]["session_id"], "gone-session");
  EXPECT_EQ(events[1]["stage"], "implementation");
  EXPECT_EQ(disk_state().stages->at("implementation").status, StageStatus::in_progress);
  auto notices = emitted(kEndedWithAppEvent);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["stages"], nlohmann::json::parse(R"([{"taskId":")" + std::string(support::kTaskId) +
                                                        R"(","stage":"implementation","sessionId":"gone-session"}])"));

  // The next open still shows it interrupted, but marks and tells nothing twice.
  EXPECT_EQ(report_interrupted_stages(app_, *state_).size(), 1u);
  EXPECT_EQ(disk_state().events.size(), 2u);
  EXPECT_EQ(emitted(kEndedWithAppEvent).size(), 1u);

  // An agent of this stage that runs in another window carries its session's mark.
  const std::string elsewhere = "01jz0000000000000000000009";
  write_state(task_state(StageStatus::in_progress, {started(elsewhere)}));
  auto other_window = platform::PosixPty::spawn({.program = "sleep", .args = {"30"}, .session_mark = elsewhere});
  ASSERT_TRUE(other_window) << other_window.error();
  EXPECT_TRUE(report_interrupted_stages(app_, *state_).empty());
  other_window->reset();

  auto live = spawn("sleep 30");
  ASSERT_TRUE(live.session);
  EXPECT_TRUE(report_interrupted_stages(app_, *state_).empty());
  kill_session_now(*live.session);
}

}  // namespace
}  // namespace korvane::pty
