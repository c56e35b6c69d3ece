// Loading a task and the read_task body.
#include "store/task_store/load_task.h"

#include <gtest/gtest.h>

#include "store/state/state.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using testing::event;

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// project and can reuse a name such as task-a.
class LoadTaskTest : public ::testing::Test {
 protected:
  // Builds the path without creating it. Tests that need the folder before write_task has run
  // create it themselves.
  fs::path tasks() const { return project_.path() / ".korvane/tasks"; }
  testing::TempFolder project_;
};

TEST_F(LoadTaskTest, JoinsDocumentAndStateWithDerivedStatuses) {
  // The stored entry and the log disagree on purpose: design is stored as not_started, while an
  // event says its agent has started. The parent task also differs between state.json
  // (task-parent) and the front matter (task-other).
  auto state = testing::state_value(
      "task-a", "design",
      {{"events", {event("stage_agent_started", {{"stage", "design"}, {"timestamp", "2026-01-01T00:00:01Z"}})}},
       {"stages", {{"design", {{"status", "not_started"}}}, {"scope", {{"status", "approved"}}}}},
       {"followsFrom", "task-parent"}});
  const auto folder = testing::write_task(tasks(), "task-a", "Fix the login form", state,
                                          "  type: bug\n  source_id: GH-7\n  follows_from: task-other\n");
  auto task = load_task_as(folder, "dev-me");
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->title, "Fix the login form");
  EXPECT_EQ(task->type, "bug");
  EXPECT_EQ(task->source_id, "GH-7");
  // When both files name a parent, the one in state.json wins over the front matter's task-other.
  EXPECT_EQ(task->follows_from, "task-parent");
  // The start event outweighs the stored not_started, so the status comes from the log here and
  // not from the stage map.
  EXPECT_EQ(task->stages->at("design").status, StageStatus::in_progress);
  EXPECT_EQ(task->ownership, records::TaskOwnership::unowned);
  EXPECT_EQ(task->followed_up_by, std::nullopt);
  EXPECT_EQ(task->reverted_to_backlog, std::nullopt);
}

TEST_F(LoadTaskTest, ApprovedOrSkippedEntriesAreShownAsStored) {
  // The start event would turn a not_started entry into in_progress, as in the test above. For
  // these two stored values the event must change nothing.
  for (const char* stored : {"approved", "skipped"}) {
    auto state = testing::state_value("task-a", "design",
                                      {{"events", {event("stage_agent_started", {{"stage", "design"}})}},
                                       {"stages", {{"design", {{"status", stored}}}}}});
    const auto folder = testing::write_task(tasks(), "task-a", "T", state);
    auto task = load_task_as(folder, std::nullopt);
    ASSERT_TRUE(task) << task.error();
    // Turning the enum back into its stored spelling lets one string serve as both the input and
    // the expected result.
    EXPECT_EQ(codec::to_value(task->stages->at("design").status), stored);
  }
}

TEST_F(LoadTaskTest, TitleFallsBackToTheId) {
  const auto folder = testing::write_task(tasks(), "task-a", "", testing::state_value("task-a", "scope"));
  EXPECT_EQ(load_task_as(folder, std::nullopt)->title, "task-a");
}

TEST_F(LoadTaskTest, OwnershipFromTheStoredOwnerAndTheLocalId) {
  struct Case {
    std::optional<std::string> owner;
    std::optional<std::string_view> local;
    records::TaskOwnership expected;
  };
  using O = records::TaskOwnership;
  // A missing owner gives unowned whatever the local id is. A missing local id gives mine even for
  // dev-x, since there is nothing to compare the owner with. Foreign needs both ids, and they must
  // differ.
  for (const auto& c :
       {Case{std::nullopt, "dev-me", O::unowned}, Case{std::nullopt, std::nullopt, O::unowned},
        Case{"dev-me", "dev-me", O::mine}, Case{"dev-x", std::nullopt, O::mine}, Case{"dev-x", "dev-me", O::foreign}}) {
    EXPECT_EQ(task_ownership(c.owner, c.local), c.expected);
  }
}

TEST_F(LoadTaskTest, PhaseStatusIsDerivedUnlessAutonomous) {
  // Phase 1 of 3 is stored as approved, but the log says that phase 1 is waiting for approval. The
  // mode decides which of the two is shown.
  auto state = testing::state_value(
      "task-a", "implementation",
      {{"phase", 1},
       {"totalPhases", 3},
       {"events", {event("phase_awaiting_approval", {{"phase", 1}})}},
       {"stages", {{"implementation", {{"status", "in_progress"}, {"phaseStatus", "approved"}}}}}});
  auto manual = load_task_as(testing::write_task(tasks(), "task-a", "T", state), std::nullopt);
  ASSERT_TRUE(manual) << manual.error();
  EXPECT_EQ(manual->stages->at("implementation").phase_status, records::PhaseStatus::awaiting_approval);
  // The waiting phase lifts the whole stage from the stored in_progress to awaiting_approval, so
  // the phase and its stage agree.
  EXPECT_EQ(manual->stages->at("implementation").status, StageStatus::awaiting_approval);

  // The same state is written over the same folder and the mode line is the one difference, so the
  // changed result can come from nothing else. In this mode the stored approved stays.
  auto autonomous =
      load_task_as(testing::write_task(tasks(), "task-a", "T", state, "  mode: autonomous\n"), std::nullopt);
  ASSERT_TRUE(autonomous) << autonomous.error();
  EXPECT_EQ(autonomous->stages->at("implementation").phase_status, records::PhaseStatus::approved);
}

TEST_F(LoadTaskTest, WorkflowIsRecoveredFromTheNewestClassification) {
  auto classified = [](const char* tier, nlohmann::json stages) {
    return event("workflow_classified", {{"tier", tier}, {"template", "tpl"}, {"stages", stages}});
  };
  // Events are stored oldest first, so "new" is the newest classification. Its stage list holds a
  // number to show that entries which are not strings are dropped: scope, 7, release becomes
  // scope, release.
  auto state = testing::state_value(
      "task-a", "scope", {{"events", {classified("old", {"scope"}), classified("new", {"scope", 7, "release"})}}});
  auto task = load_task_as(testing::write_task(tasks(), "task-a", "T", state), std::nullopt);
  ASSERT_TRUE(task->workflow);
  EXPECT_EQ(task->workflow->tier, "new");
  EXPECT_EQ(task->workflow->stages, (std::vector<std::string>{"scope", "release"}));
  // The event carries no classifier or rationale. The loader fills in "recovery" as the source and
  // leaves the rationale unset.
  EXPECT_EQ(task->workflow->classified_by, "recovery");
  EXPECT_EQ(task->workflow->rationale, std::nullopt);

  // The newest classification now has no stages. The result is no workflow at all; the search does
  // not go back to the older one, although that one is usable.
  state["events"] = {classified("old", {"scope"}), classified("new", nlohmann::json::array())};
  task = load_task_as(testing::write_task(tasks(), "task-a", "T", state), std::nullopt);
  EXPECT_EQ(task->workflow, std::nullopt);
}

TEST_F(LoadTaskTest, MissingTasksSayTaskNotFound) {
  auto app = state::AppState::create();
  ASSERT_TRUE(app->set_repo_path(project_.path()));
  // The checks below go from the outside in: first no folder, then a folder without task.md, and
  // at the end a complete task. Each failure has its own text after the shared prefix, so the
  // texts are part of what is tested.
  EXPECT_EQ(read_task(*app, "task-none").error(), "Task not found: directory missing for task-none");
  fs::create_directories(tasks() / "task-empty");
  EXPECT_EQ(read_task(*app, "task-empty").error(),
            "Task not found: task.md missing in " + (tasks() / "task-empty").string());
  // No folder of this name exists either, yet the error is about the id. The id is therefore
  // checked before the folder is looked up.
  EXPECT_EQ(read_task(*app, "Task").error(), "Invalid task ID: Task");
  testing::write_task(tasks(), "task-a", "Hello", testing::state_value("task-a", "scope"));
  EXPECT_EQ(read_task(*app, "task-a")->title, "Hello");
}

TEST_F(LoadTaskTest, ALinkedTaskFolderOrTaskFileIsNotFound) {
  auto app = state::AppState::create();
  ASSERT_TRUE(app->set_repo_path(project_.path()));
  // The link target is a complete task outside the tasks folder. Following the link would load it
  // and return the title Victim, so an error here shows that the link itself is refused.
  const fs::path victim =
      testing::write_task(project_.path() / "elsewhere", "task-v", "Victim", testing::state_value("task-v", "scope"));
  fs::create_directories(tasks());
  fs::create_directory_symlink(victim, tasks() / "task-link");
  EXPECT_EQ(read_task(*app, "task-link").error(),
            "Task not found: " + (tasks() / "task-link").string() + " is a symbolic link");

  const fs::path own = testing::write_task(tasks(), "task-own", "Own", testing::state_value("task-own", "scope"));
  // A symbolic link can't be created over an existing name, so the real task.md has to go first.
  // The folder stays a real one, which leaves the file's own link as the reason for the refusal.
  fs::remove(own / "task.md");
  fs::create_symlink(victim / "task.md", own / "task.md");
  EXPECT_EQ(load_task_as(own, std::nullopt).error(),
            "Task not found: " + (own / "task.md").string() + " is a symbolic link");
}

// What an editor's save leaves at the start of a file: the task is still there.
TEST_F(LoadTaskTest, FilesSavedWithAByteOrderMarkStillMakeTheTask) {
  const auto folder = testing::write_task(tasks(), "task-a", "Saved", testing::state_value("task-a", "scope"));
  for (const char* name : {"state.json", "task.md"}) {
    // The three bytes are the UTF-8 byte order mark. With them in front, task.md no longer begins
    // with its `---` line and state.json no longer begins with its brace, so both readers have to
    // step over the mark.
    testing::write_text(folder / name, "\xEF\xBB\xBF" + testing::read_text(folder / name));
  }
  auto task = load_task_as(folder, std::nullopt);
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->title, "Saved");
}

TEST_F(LoadTaskTest, ModeIsManualUnlessTheFrontMatterSaysOtherwise) {
  const auto folder = tasks() / "task-a";
  // The task folder does not exist yet. A missing file gives the default mode, just as a document
  // without front matter does below.
  EXPECT_EQ(read_task_frontmatter(folder), "manual");
  testing::write_text(folder / "task.md", "# no front matter\n");
  EXPECT_EQ(read_task_frontmatter(folder), "manual");
  testing::write_task(tasks(), "task-a", "T", testing::state_value("task-a", "scope"), "  mode: autonomous\n");
  EXPECT_EQ(read_task_frontmatter(folder), "autonomous");
}

}  // namespace
}  // namespace korvane::task_store
