// The terminal manager takes a session out only while it still holds that very session.
#include "agents/pty_manager/pty_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "agents/pty/pty_session.h"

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

}  // namespace
}  // namespace korvane::pty
