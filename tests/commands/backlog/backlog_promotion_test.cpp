// Promoting a backlog item to a task: the task made from the item, the id kept
// in the item, the second promotion refused and the base-branch override.
#include <gtest/gtest.h>

#include "commands/backlog/backlog_fixture.h"
#include "base/codec/json_parse.h"

namespace korvane::commands::testing {
namespace {

using nlohmann::json;

json state_json(const fs::path& task_folder) {
  auto parsed = codec::parse_json(worktree::testing::read_text(task_folder / "state.json"));
  EXPECT_TRUE(parsed);
  return parsed ? *parsed : json();
}

std::vector<std::string> task_ids(const fs::path& tasks) {
  std::vector<std::string> ids;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(tasks, ignored)) ids.push_back(entry.path().filename().string());
  return ids;
}

TEST_F(BacklogCommandTest, PromotionMakesOneTaskAndRefusesTheSecond) {
  auto item = put_item("bli-export-1", "2026-01-01T00:00:00Z", "Export as CSV\r\n\nwith headers\n");
  item.epic = "Reports";
  item.labels = {"data", "ux"};
  item.type = "improvement";
  worktree::testing::write_text(backlog() / "bli-export-1.md", backlog::render_backlog_item(item));

  auto answer = call("promote_backlog_item", {{"itemId", "bli-export-1"}, {"baseBranchOverride", "   "}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto task = answer.value();
  const std::string task_id = task["id"];
  EXPECT_EQ(task["title"], "Title of bli-export-1");
  EXPECT_EQ(stored("bli-export-1").promoted_task_id, task_id);
  EXPECT_EQ(task_ids(repo_ / ".korvane/tasks"), std::vector<std::string>{task_id});

  const std::string task_md = worktree::testing::read_text(repo_ / ".korvane/tasks" / task_id / "task.md");
  EXPECT_NE(task_md.find("source: backlog"), std::string::npos) << task_md;
  EXPECT_NE(task_md.find("bli-export-1"), std::string::npos) << task_md;
  EXPECT_NE(task_md.find("Promoted from backlog item `bli-export-1`.\n\n- Epic: Reports\n- Labels: data, ux\n\n"
                         "Original paste from the builder:\n\n> Export as CSV\n> \n> with headers\n"),
            std::string::npos)
      << task_md;
  EXPECT_FALSE(state_json(repo_ / ".korvane/tasks" / task_id).contains("worktreeBaseBranchOverride"))
      << "a blank override is no override";
  EXPECT_EQ(backlog_changed_events(), 1);
  EXPECT_EQ(telemetry_->of("backlog.used"),
            (std::vector<json>{{{"action", "promoted"}, {"item_id", "bli-export-1"}, {"task_id", task_id}}}));

  EXPECT_EQ(refusal("promote_backlog_item", {{"itemId", "bli-export-1"}}),
            "Backlog item already promoted to task " + task_id);
  EXPECT_EQ(task_ids(repo_ / ".korvane/tasks").size(), 1u);
  EXPECT_EQ(backlog_changed_events(), 1);
}

TEST_F(BacklogCommandTest, PromotionChecksTheOverrideAgainstTheBranches) {
  put_item("bli-branchy-1");
  EXPECT_EQ(refusal("promote_backlog_item", {{"itemId", "bli-branchy-1"}, {"baseBranchOverride", " nowhere "}}),
            "\"nowhere\" is not a branch in this repo. Pick an existing branch.");
  EXPECT_FALSE(stored("bli-branchy-1").promoted_task_id);
  EXPECT_TRUE(task_ids(repo_ / ".korvane/tasks").empty());

  auto answer = call("promote_backlog_item", {{"itemId", "bli-branchy-1"}, {"baseBranchOverride", " main "}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(
      state_json(repo_ / ".korvane/tasks" / answer.value()["id"].get<std::string>())["worktreeBaseBranchOverride"],
      "main");
}

}  // namespace
}  // namespace korvane::commands::testing
