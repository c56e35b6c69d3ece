// The terminal manager takes a session out only while it still holds that very session,
// and keeps the output of the newest ended agents, the oldest dropped first.
#include "store/pty_manager/pty_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "agents/pty/pty_session.h"
#include "agents/pty/run_history.h"

namespace korvane::pty {
namespace {

std::shared_ptr<PtySession> session_named(std::string id) {
  return std::make_shared<PtySession>(std::move(id), "task-a", "run", nullptr);
}

TEST(RemoveIfHeld, TakesOutOnlyTheSessionItWasGiven) {
  PtyManager manager(10);
  auto first = session_named("s1");
  ASSERT_TRUE(manager.insert_session_with_limit(first));
  // A later session under the same id replaced the first one.
  auto second = session_named("s1");
  ASSERT_TRUE(manager.insert_session_with_limit(second));

  manager.remove_if_held(first);
  ASSERT_EQ(manager.sessions().size(), 1u);
  EXPECT_EQ(manager.sessions().at("s1"), second);

  manager.remove_if_held(second);
  EXPECT_TRUE(manager.sessions().empty());
  manager.remove_if_held(second);
  EXPECT_TRUE(manager.sessions().empty());
}

TEST(EndedHistories, TheNewestAreKeptAndAKeptSessionKeptAgainMovesToTheEnd) {
  PtyManager manager(10);
  auto history_of = [](std::string text) {
    auto history = std::make_shared<RunHistory>();
    history->append(text);
    return history;
  };
  manager.keep_ended_history("first", history_of("first's output"));
  manager.keep_ended_history("nothing", nullptr);
  EXPECT_EQ(manager.ended_history("nothing"), nullptr);
  for (std::size_t n = 1; n < kEndedAgentHistoriesKept; ++n)
    manager.keep_ended_history("s" + std::to_string(n), history_of("s" + std::to_string(n)));
  ASSERT_NE(manager.ended_history("first"), nullptr);
  EXPECT_EQ(manager.ended_history("first")->contents(), "first's output");
  // Kept again, the first is the newest: the next one in pushes out s1, the oldest now.
  manager.keep_ended_history("first", history_of("first again"));
  manager.keep_ended_history("last", history_of("last"));
  EXPECT_EQ(manager.ended_history("s1"), nullptr);
  EXPECT_EQ(manager.ended_history("first")->contents(), "first again");
  EXPECT_EQ(manager.ended_history("last")->contents(), "last");
  EXPECT_EQ(manager.ended_history("no-such-session"), nullptr);
}

}  // namespace
}  // namespace korvane::pty
