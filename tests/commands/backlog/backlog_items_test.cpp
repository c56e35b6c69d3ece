// Listing, reading, capturing, deleting and re-grooming backlog items through
// the command entry point, and the errors shared by the item commands.
#include <gtest/gtest.h>

#include "commands/backlog/backlog_fixture.h"

namespace korvane::commands::testing {
namespace {

using nlohmann::json;

TEST_F(BacklogCommandTest, ListIsNewestFirstAndLeavesOutBrokenFiles) {
  EXPECT_EQ(call("list_backlog_items").value(), json::array());

  put_item("bli-old-1", "2026-01-01T00:00:00Z");
  put_item("bli-new-2", "2026-03-01T00:00:00Z");
  worktree::testing::write_text(backlog() / "bli-broken-3.md", "---\ntitle: [unclosed\n");
  auto listed = call("list_backlog_items").value();
  ASSERT_EQ(listed.size(), 2u) << listed;
  EXPECT_EQ(listed[0]["id"], "bli-new-2");
  EXPECT_EQ(listed[1]["id"], "bli-old-1");
  EXPECT_EQ(listed[1]["rawText"], "Some idea");
}

TEST_F(BacklogCommandTest, ReadAnswersTheItemAsStored) {
  put_item("bli-some-idea-1");
  auto item = call("read_backlog_item", {{"itemId", "bli-some-idea-1"}}).value();
  EXPECT_EQ(item["title"], "Title of bli-some-idea-1");
  EXPECT_EQ(item["groomingStatus"], "pending");
  EXPECT_EQ(item["rawText"], "Some idea");

  EXPECT_EQ(
      refusal("read_backlog_item", {{"itemId", "bli-gone-9"}}).rfind("Failed to read backlog item bli-gone-9: ", 0),
      0u);
  worktree::testing::write_text(backlog() / "bli-open-4.md", "---\ntitle: x\n");
  EXPECT_EQ(refusal("read_backlog_item", {{"itemId", "bli-open-4"}}), "Missing frontmatter close delimiter");
}

// The id is checked before the project is looked up, so a closed project still
// names the bad id; a good id then meets the missing project.
TEST_F(BacklogCommandTest, IdsAreCheckedBeforeTheProject) {
  struct Case {
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {"", "Backlog item ID must not be empty"},
      {"BLI-UPPER-1", "Invalid backlog item ID: BLI-UPPER-1"},
      {"bli-no-number", "Invalid backlog item ID: bli-no-number"},
  };
  auto closed = state::AppState::create();
  shell_ = std::make_shared<platform::HeadlessShell>(closed);
  for (const char* command : {"read_backlog_item", "update_backlog_item", "delete_backlog_item", "regroom_backlog_item",
                              "promote_backlog_item"}) {
    for (const auto& c : cases) EXPECT_EQ(refusal(command, {{"itemId", c.id}}), c.text) << command << " " << c.id;
    EXPECT_EQ(refusal(command, {{"itemId", "bli-fine-1"}}), "No repository path set. Open a repository first.")
        << command;
  }
  EXPECT_EQ(refusal("list_backlog_items"), "No repository path set. Open a repository first.");
  EXPECT_EQ(refusal("create_backlog_item", {{"rawText", " \n\t "}}), "Cannot create a backlog item from empty text");
  EXPECT_EQ(refusal("create_backlog_item", {{"rawText", "an idea"}}),
            "No repository path set. Open a repository first.");
}

TEST_F(BacklogCommandTest, CreateWritesAPendingItemAndTellsTheFrontEnd) {
  const std::string text = "\n   \n  Add a dark mode to the settings page  \nwith a toggle\n";
  auto answer = call("create_backlog_item", {{"rawText", text}});
  ASSERT_TRUE(answer.ok) << answer.json;
  auto item = answer.value();
  EXPECT_EQ(item["id"], "bli-add-a-dark-1");
  EXPECT_EQ(item["title"], "Add a dark mode to the settings page");
  EXPECT_EQ(item["type"], "task");
  EXPECT_EQ(item["groomingStatus"], "pending");
  // Answered as read back: the file keeps the text as its body.
  EXPECT_EQ(item["rawText"], stored("bli-add-a-dark-1").raw_text);
  EXPECT_NE(item["rawText"].get<std::string>().find("  Add a dark mode to the settings page  \nwith a toggle"),
            std::string::npos);
  EXPECT_EQ(backlog_changed_events(), 1);
  EXPECT_EQ(telemetry_->of("backlog.used"),
            (std::vector<json>{{{"action", "created"}, {"item_id", "bli-add-a-dark-1"}}}));

  // The next item takes the next number; a long first line is cut to 80 characters in the
  // title and to 40 in the id's slug, as a task's slug is.
  auto second = call("create_backlog_item", {{"rawText", std::string(100, 'x')}}).value();
  EXPECT_EQ(second["id"], "bli-" + std::string(40, 'x') + "-2");
  EXPECT_EQ(second["title"], std::string(80, 'x'));
}

TEST_F(BacklogCommandTest, CreateReportsAFolderThatCannotBeMade) {
  fs::create_directories(repo_ / ".korvane");
  worktree::testing::write_text(backlog(), "a file where the folder belongs");
  EXPECT_EQ(refusal("create_backlog_item", {{"rawText", "idea"}}).rfind("Failed to create backlog directory: ", 0), 0u);
}

TEST_F(BacklogCommandTest, DeleteRemovesTheFileAndRefusesOneAlreadyGone) {
  put_item("bli-doomed-1");
  auto answer = call("delete_backlog_item", {{"itemId", "bli-doomed-1"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_FALSE(fs::exists(backlog() / "bli-doomed-1.md"));
  EXPECT_EQ(backlog_changed_events(), 1);

  EXPECT_EQ(refusal("delete_backlog_item", {{"itemId", "bli-doomed-1"}}),
            "Failed to delete backlog item bli-doomed-1: No such file or directory (os error 2)");
  EXPECT_EQ(backlog_changed_events(), 1);
}

TEST_F(BacklogCommandTest, RegroomResetsAFailedItemToPending) {
  auto item = put_item("bli-retry-1");
  item.grooming_status = "failed";
  item.grooming_error = "agent crashed";
  worktree::testing::write_text(backlog() / "bli-retry-1.md", backlog::render_backlog_item(item));

  auto answer = call("regroom_backlog_item", {{"itemId", "bli-retry-1"}}).value();
  EXPECT_EQ(answer["groomingStatus"], "pending");
  EXPECT_FALSE(answer.contains("groomingError")) << answer;
  EXPECT_EQ(stored("bli-retry-1").grooming_status, "pending");
  EXPECT_FALSE(stored("bli-retry-1").grooming_error);
  EXPECT_EQ(backlog_changed_events(), 1);
  EXPECT_EQ(telemetry_->of("backlog.used"), (std::vector<json>{{{"action", "groomed"}, {"item_id", "bli-retry-1"}}}));

  EXPECT_EQ(
      refusal("regroom_backlog_item", {{"itemId", "bli-gone-2"}}).rfind("Failed to read backlog item bli-gone-2: ", 0),
      0u);
}

}  // namespace
}  // namespace korvane::commands::testing
