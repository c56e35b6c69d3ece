// Editing a backlog item: given fields replace the stored ones, missing and
// null keys leave them, and refused values change nothing on disk.
#include <gtest/gtest.h>

#include "commands/backlog/backlog_fixture.h"

namespace korvane::commands::testing {
namespace {

using nlohmann::json;

std::string file_text(const fs::path& file) { return worktree::testing::read_text(file); }

TEST_F(BacklogCommandTest, UpdateWithOnlyTheIdRewritesTheItemUnchanged) {
  auto item = put_item("bli-keep-1");
  item.epic = "Settings";
  worktree::testing::write_text(backlog() / "bli-keep-1.md", backlog::render_backlog_item(item));
  const std::string before = file_text(backlog() / "bli-keep-1.md");

  auto answer = call("update_backlog_item", {{"itemId", "bli-keep-1"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(file_text(backlog() / "bli-keep-1.md"), before);
  EXPECT_EQ(answer.value()["epic"], "Settings");
  EXPECT_EQ(backlog_changed_events(), 1);
  EXPECT_TRUE(telemetry_->of("backlog.used").empty());
}

TEST_F(BacklogCommandTest, UpdateReplacesGivenFieldsAndKeepsNullOnes) {
  auto item = put_item("bli-edit-1");
  item.epic = "Old epic";
  item.labels = {"ui"};
  worktree::testing::write_text(backlog() / "bli-edit-1.md", backlog::render_backlog_item(item));

  auto answer = call("update_backlog_item", {{"itemId", "bli-edit-1"},
                                             {"title", "New title"},
                                             {"itemType", "bug"},
                                             {"epic", nullptr},
                                             {"module", "frontend"},
                                             {"size", "  M "},
                                             {"labels", json::array()},
                                             {"duplicateOf", "bli-other-2"},
                                             {"rawText", "Rewritten"},
                                             {"dependsOn", {"bli-dep-3", " bli-dep-3 ", "", "bli-edit-1"}}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto after = stored("bli-edit-1");
  EXPECT_EQ(after.title, "New title");
  EXPECT_EQ(after.type, "bug");
  EXPECT_EQ(after.epic, "Old epic");
  EXPECT_EQ(after.module, "frontend");
  EXPECT_EQ(after.size, "m");
  EXPECT_TRUE(after.labels.empty());
  EXPECT_EQ(after.duplicate_of, "bli-other-2");
  EXPECT_EQ(after.raw_text, "Rewritten");
  EXPECT_EQ(after.depends_on, std::vector<std::string>{"bli-dep-3"});
  EXPECT_EQ(answer.value()["size"], "m");
}

TEST_F(BacklogCommandTest, RefusedUpdatesChangeNothing) {
  put_item("bli-firm-1");
  const std::string before = file_text(backlog() / "bli-firm-1.md");
  struct Case {
    json args;
    std::string text;
  };
  const Case cases[] = {
      {{{"itemId", "bli-firm-1"}, {"size", "huge"}, {"title", "never stored"}},
       "Invalid backlog item size `huge`. Must be one of: xs, s, m, l, xl"},
      {{{"itemId", "bli-firm-1"}, {"dependsOn", {"bli-ok-2", "Not An Id"}}}, "Invalid backlog item ID: Not An Id"},
      {{{"itemId", "bli-firm-1"}, {"rawText", "  \n "}}, "Raw text cannot be empty"},
      // The blank text is refused before the item is looked for.
      {{{"itemId", "bli-missing-9"}, {"rawText", "   "}}, "Raw text cannot be empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal("update_backlog_item", c.args), c.text) << c.args;
  EXPECT_EQ(file_text(backlog() / "bli-firm-1.md"), before);
  EXPECT_FALSE(fs::exists(backlog() / "bli-missing-9.md"));
  EXPECT_EQ(backlog_changed_events(), 0);
}

}  // namespace
}  // namespace korvane::commands::testing
