// The lookups of the terminal manager by task, and the stop by id.
#include "pty/session_lookup.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::pty {
namespace {

std::shared_ptr<PtySession> add(PtyManager& manager, std::string id, std::string task,
                                std::string stage) {
  auto session = std::make_shared<PtySession>(std::move(id), std::move(task), std::move(stage),
                                              nullptr);
  EXPECT_TRUE(manager.insert_session_with_limit(session));
  return session;
}

TEST(FindRunSessionOfTask, OnlyALiveRunTerminalOfThatTask) {
  PtyManager manager(10);
  add(manager, "a-agent", "task-a", "implementation");
  add(manager, "b-run", "task-b", "run");
  auto stopped = add(manager, "a-old-run", "task-a", "run");
  stop_session(*stopped);
  EXPECT_EQ(find_run_session_of_task(manager, "task-a"), std::nullopt);
  EXPECT_EQ(find_run_session_of_task(manager, "task-b"), "b-run");
  EXPECT_EQ(find_run_session_of_task(manager, "task"), std::nullopt);

  add(manager, "a-run", "task-a", "run");
  EXPECT_EQ(find_run_session_of_task(manager, "task-a"), "a-run");
}

TEST(KillSessionById, StopsTheSessionOnceAndIgnoresUnknownIds) {
  PtyManager manager(10);
  auto agent = add(manager, "s1", "task-a", "review");
  kill_session_by_id(manager, "no-such-session");
  EXPECT_EQ(agent->state(), SessionState::live);
  kill_session_by_id(manager, "s1");
  EXPECT_EQ(agent->state(), SessionState::stopped);
  EXPECT_TRUE(agent->killed());
  kill_session_by_id(manager, "s1");
  // The entry stays until its process is seen to end.
  EXPECT_EQ(manager.sessions().size(), 1u);
  EXPECT_EQ(manager.count_live_sessions(), 0u);
}

}  // namespace
}  // namespace korvane::pty
