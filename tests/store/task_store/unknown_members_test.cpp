// What a newer version wrote into state.json and the task front matter that this one
// does not know survives this one's rewrites of the same files, unchanged and where it
// stood among the fields: builders on two versions share the task folders through sync,
// and a file the two take turns rewriting keeps its lines for a line merge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "records/front_matter/task_document.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// This version's own state.json of the task, with a newer version's members before
// every field, between two fields and before a stage's first field.
std::string newer_state_text(const std::string& status, const std::string& updated_at) {
  auto own = codec::from_value<records::StateJson>(
      testing::state_value("task-a", "scope", {{"stages", {{"scope", {{"status", "in_progress"}}}}}}));
  EXPECT_TRUE(own) << own.error().text();
  own->status = status;
  own->updated_at = updated_at;
  ordered_json newer;
  newer["laterFlag"] = nullptr;
  const ordered_json fields = codec::to_ordered_value(*own);
  for (const auto& [key, value] : fields.items()) {
    newer[key] = value;
    if (key == "stage") newer["riskNotes"] = ordered_json::parse(R"({"z":1,"a":[true,"x"]})");
  }
  ordered_json scope = {{"reviewRounds", 2}};
  for (const auto& [key, value] : fields["stages"]["scope"].items()) scope[key] = value;
  newer["stages"]["scope"] = scope;
  return codec::to_pretty_json(newer);
}

std::string updated_at_of(const fs::path& folder) {
  return ordered_json::parse(testing::read_text(folder / "state.json"))["updatedAt"].get<std::string>();
}

// This version's own task.md, with a newer version's keys before `korvane`, between
// two of its fields and after another.
std::string newer_document(const std::string& status) {
  auto own = records::parse_task_frontmatter(testing::task_document("task-a", "scope", "", "# Title\n"));
  EXPECT_TRUE(own) << own.error();
  own->frontmatter.status = status;
  std::string text = records::compose_task_document(own->frontmatter, own->separator, own->body);
  text.insert(text.find("korvane:\n"), "board:\n  column: doing\n");
  const std::string stage = "  stage: scope\n";
  text.insert(text.find(stage) + stage.size(), "  labels:\n  - ui\n  - '2026-01-02'\n");
  const std::string phases = "  total_phases: 0\n";
  text.insert(text.find(phases) + phases.size(), "  estimate: 3\n");
  return text;
}

TEST(UnknownTaskMembers, ANewerVersionsMembersKeepTheirPlacesThroughThisVersionsEdits) {
  testing::TempFolder project;
  const fs::path folder = project.path() / ".korvane/tasks/task-a";
  testing::write_text(folder / "state.json", newer_state_text("active", "2026-01-01T00:00:00Z"));
  testing::write_text(folder / "task.md", newer_document("active"));

  ASSERT_TRUE(set_task_md_status(folder, "paused"));
  ASSERT_TRUE(update_state_json(folder, [](records::StateJson& s) -> Result<void> {
    s.status = "paused";
    return {};
  }));
  EXPECT_EQ(testing::read_text(folder / "state.json"), newer_state_text("paused", updated_at_of(folder)));
  EXPECT_EQ(testing::read_text(folder / "task.md"), newer_document("paused"));

  // A long operation's edit, merged onto the file as it stands.
  auto edit = read_state_edit(folder);
  ASSERT_TRUE(edit) << edit.error();
  edit->state.status = "active";
  ASSERT_TRUE(write_state_edit(folder, *edit));
  EXPECT_EQ(testing::read_text(folder / "state.json"), newer_state_text("active", updated_at_of(folder)));

  // As a restart reads them: from the files alone.
  auto task = load_task_as(folder, std::nullopt);
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->status, "active");
}

}  // namespace
}  // namespace korvane::task_store
