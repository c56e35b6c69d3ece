// The lookups of the terminal manager by task, and the stop by id.
#include "agents/pty/session_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace korvane::pty {
namespace {

// Inserts a session and returns the same object the manager holds, so a test that stops it through
// this pointer changes what the lookups find.
std::shared_ptr<PtySession> add(PtyManager& manager, std::string id, std::string task, std::string stage,
                                std::string mode = "start") {
  // Neither a process nor an input is given: these lookups go by task, stage, launch mode and
  // state alone.
  auto session = std::make_shared<PtySession>(std::move(id), std::move(task), std::move(stage), nullptr, nullptr,
                                              SessionLaunch{.launch_mode = std::move(mode)}, std::nullopt);
  EXPECT_TRUE(manager.insert_session_with_limit(session));
  return session;
}

TEST(FindRunSessionOfTask, OnlyALiveRunTerminalOfThatTask) {
  PtyManager manager(10);
  add(manager, "a-agent", "task-a", "implementation");
  add(manager, "b-run", "task-b", "run");
  auto stopped = add(manager, "a-old-run", "task-a", "run");
  stop_session(*stopped);
  // Task-a has a live agent and a stopped run terminal at this point, and neither may be returned.
  EXPECT_EQ(find_run_session_of_task(manager, "task-a"), std::nullopt);
  EXPECT_EQ(find_run_session_of_task(manager, "task-b"), "b-run");
  // The text is a prefix of both task ids, so this fails if ids are matched by prefix instead of
  // as a whole.
  EXPECT_EQ(find_run_session_of_task(manager, "task"), std::nullopt);

  // The stopped run terminal is still registered under the same task and must not hide the new
  // one.
  add(manager, "a-run", "task-a", "run");
  EXPECT_EQ(find_run_session_of_task(manager, "task-a"), "a-run");
}

TEST(FindAgentSessionOfTask, NeverTheRunTerminalNorAStoppedAgent) {
  PtyManager manager(10);
  add(manager, "a-run", "task-a", "run");
  auto stopped = add(manager, "b-old", "task-a", "implementation");
  stop_session(*stopped);
  add(manager, "c-other", "task-b", "review");
  // Each of the three entries fails one condition: the first is a run terminal, the second is
  // stopped and the third belongs to another task.
  EXPECT_EQ(find_agent_session_of_task(manager, "task-a"), std::nullopt);
  add(manager, "d-agent", "task-a", "review");
  EXPECT_EQ(find_agent_session_of_task(manager, "task-a"), "d-agent");
  // The two lookups divide one task's sessions between them, so both can find something at the
  // same time.
  EXPECT_EQ(find_run_session_of_task(manager, "task-a"), "a-run");
}

TEST(FindLiveStageSession, ExactStageAndTheApproveInitialMode) {
  PtyManager manager(10);
  add(manager, "a-scope", "task-a", "scope", "start");
  add(manager, "b-review", "task-b", "scope", "approve_initial");
  struct Case {
    const char* task;
    const char* stage;
    const char* mode;
    std::optional<std::string> found;
  };
  // The mode is compared in one direction only. Asking for approve_initial needs a session
  // launched that way, so a-scope is not found, yet asking for start still finds b-review, which
  // was launched as approve_initial.
  const Case cases[] = {
      {"task-a", "scope", "start", "a-scope"},
      {"task-a", "scope", "anything", "a-scope"},  // other modes are not compared
      {"task-a", "scope", "approve_initial", std::nullopt},
      {"task-b", "scope", "approve_initial", "b-review"},
      {"task-b", "scope", "start", "b-review"},
      {"task-a", "Scope", "start", std::nullopt},  // stages compare exactly
      {"task-a", "design", "start", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_live_stage_session(manager, c.task, c.stage, c.mode), c.found)
        << c.task << " " << c.stage << " " << c.mode;
  // The session matched in the first row until now; stopping it is enough to end that, without
  // removing it from the manager.
  stop_session(*manager.get_session("a-scope").value());
  EXPECT_EQ(find_live_stage_session(manager, "task-a", "scope", "start"), std::nullopt);
}

TEST(KillSessionById, StopsTheSessionOnceAndIgnoresUnknownIds) {
  PtyManager manager(10);
  auto agent = add(manager, "s1", "task-a", "review");
  // An unknown id is ignored without an error and leaves the other sessions live.
  kill_session_by_id(manager, "no-such-session");
  EXPECT_EQ(agent->state(), SessionState::live);
  kill_session_by_id(manager, "s1");
  EXPECT_EQ(agent->state(), SessionState::stopped);
  EXPECT_TRUE(agent->killed());
  // Stopping again is allowed and changes neither the entry nor the counts below.
  kill_session_by_id(manager, "s1");
  // The entry stays until its process is seen to end.
  EXPECT_EQ(manager.sessions().size(), 1u);
  // Entries and live sessions are counted apart: one entry remains, none of them live.
  EXPECT_EQ(manager.count_live_sessions(), 0u);
}

}  // namespace
}  // namespace korvane::pty
