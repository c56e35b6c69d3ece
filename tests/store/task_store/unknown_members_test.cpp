// What a newer version wrote into state.json and the task front matter that this one
// does not know survives this one's rewrites of the same files, unchanged and in its
// order: builders on two versions share the task folders through sync.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

TEST(UnknownTaskMembers, ANewerVersionsMembersOutliveThisVersionsEdits) {
  testing::TempFolder project;
  const fs::path folder = project.path() / ".korvane/tasks/task-a";
  auto state = nlohmann::ordered_json::parse(codec::to_pretty_json(testing::state_value("task-a", "scope")));
  state["stages"] = {{"scope", {{"status", "in_progress"}, {"reviewRounds", 2}}}};
  state["riskNotes"] = {{"z", 1}, {"a", {true, "x"}}};
  state["laterFlag"] = nullptr;
  testing::write_text(folder / "state.json", state.dump(2));
  testing::write_text(folder / "task.md",
                      "---\nkorvane:\n  id: task-a\n  status: active\n  stage: scope\n  phase: 0\n  total_phases: 0\n"
                      "  labels:\n  - ui\n  - '2026-01-02'\n  estimate: 3\nboard:\n  column: doing\n---\n\n# Title\n");

  ASSERT_TRUE(set_task_md_status(folder, "paused"));
  ASSERT_TRUE(update_state_json(folder, [](records::StateJson& s) -> Result<void> {
    s.status = "paused";
    return {};
  }));

  // As a restart reads them: from the files alone.
  auto task = load_task_as(folder, std::nullopt);
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->status, "paused");
  const auto written = nlohmann::ordered_json::parse(testing::read_text(folder / "state.json"));
  EXPECT_EQ(written["status"], "paused");
  EXPECT_EQ(written["riskNotes"].dump(), R"({"z":1,"a":[true,"x"]})");
  EXPECT_TRUE(written.contains("laterFlag") && written["laterFlag"].is_null());
  EXPECT_EQ(written["stages"]["scope"]["reviewRounds"], 2);
  const std::string document = testing::read_text(folder / "task.md");
  EXPECT_NE(document.find("  status: paused\n"), std::string::npos) << document;
  EXPECT_NE(document.find("  labels:\n  - ui\n  - '2026-01-02'\n  estimate: 3\nboard:\n  column: doing\n---"),
            std::string::npos)
      << document;
}

}  // namespace
}  // namespace korvane::task_store
