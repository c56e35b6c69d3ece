// A command and a concurrent change of the same item file (the grooming
// agent's, or a second command) lose nothing: each rewrite holds the item's lock.
#include <gtest/gtest.h>

#include <thread>

#include "pipeline/backlog/backlog_item_update.h"
#include "commands/backlog/backlog_fixture.h"

namespace korvane::commands::testing {
namespace {

constexpr int kRounds = 40;

TEST_F(BacklogCommandTest, AnEditAndTheGroomersCompletionBothLand) {
  for (int round = 0; round < kRounds; ++round) {
    // Puts the item back before each round, so that the completed status seen below comes from
    // this round's groomer.
    put_item("bli-shared-1");
    const std::string title = "Title of round " + std::to_string(round);
    std::thread groomer([&] {
      auto done = backlog::mark_grooming_completed(backlog(), "bli-shared-1", "groomed");
      EXPECT_TRUE(done) << done.error();
    });
    auto edited = call("update_backlog_item", {{"itemId", "bli-shared-1"}, {"title", title}});
    // Joined before the ASSERT, which returns from the test on failure: destroying a thread that
    // is still joinable would terminate the program.
    groomer.join();
    ASSERT_TRUE(edited.ok) << edited.json;

    auto item = backlog::load_backlog_item(backlog(), "bli-shared-1");
    ASSERT_TRUE(item) << "round " << round << ": " << item.error();
    // Each side changes a different field of the same file. If one rewrote it from a copy read
    // before the other's change, either the title or the status would be lost.
    EXPECT_EQ(item->title, title) << "round " << round;
    EXPECT_EQ(item->grooming_status, "completed") << "round " << round;
  }
}

TEST_F(BacklogCommandTest, TwoPromotionsAtOnceMakeOneTask) {
  for (int round = 0; round < kRounds / 4; ++round) {
    // A new id for each round, since an item that was already promoted would leave no race to win.
    const std::string id = "bli-race-" + std::to_string(round + 1);
    put_item(id);
    support::CommandAnswer other;
    std::thread second([&] { other = call("promote_backlog_item", {{"itemId", id}}); });
    auto first = call("promote_backlog_item", {{"itemId", id}});
    second.join();
    // The two flags must differ: exactly one promotion succeeds and the other is refused.
    ASSERT_NE(first.ok, other.ok) << first.json << " / " << other.json;
    const auto& winner = first.ok ? first : other;
    EXPECT_EQ(stored(id).promoted_task_id, winner.value()["id"].get<std::string>());
  }
  std::error_code ignored;
  int tasks = 0;
  // With the error code a missing folder gives an empty range instead of an exception, so the
  // count stays 0 and the expectation of 40 / 4 = 10 tasks fails plainly.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(repo_ / ".korvane/tasks", ignored)) ++tasks;
  EXPECT_EQ(tasks, kRounds / 4);
}

}  // namespace
}  // namespace korvane::commands::testing
