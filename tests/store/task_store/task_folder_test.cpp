// Task folder services: slugs, the stage step, path locks, stage entries and the folder lookup.
#include "store/task_store/task_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/state/state.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

// Checks the task folder helpers from pure text rules up to the disk. The slug and stage tests
// compare returned values and exact error texts, and the stage entry test edits a state held in
// memory. The folder lookup tests need more setup: each builds a temporary project and gives its
// path to an AppState, since the lookup resolves a task id against that path. The last test
// rebuilds the project folder for each link position, so no round sees the previous one's link.
struct SlugCase {
  const char* title;
  const char* slug;
};

TEST(SlugifyTitle, FollowsTheSlugRules) {
  const std::string fifty(50, 'a');
  // The long title shows the cut at 40 characters: the limit falls inside "support", so the slug
  // drops back to the hyphen before it and keeps 37. The literal with \xFF is split because a hex
  // escape would otherwise take "def" as further digits.
  const SlugCase cases[] = {
      {"", "item"},
      {"!!! ... ???", "item"},
      {"Hello,  World!", "hello-world"},
      {"  --Fix the login form--  ", "fix-the-login-form"},
      {"Café crème brûlée", "cafe-creme-brulee"},
      {"Straße", "strasse"},
      {"Привет мир", "privet-mir"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "item"},  // no transliteration: "[?]" becomes hyphens
      {"Add \xF0\x9F\x9A\x80 launch", "add-launch"},
      {"Refactor the authentication module to support single sign on", "refactor-the-authentication-module-to"},
      {"abc\xFF"
       "def",
       "abc-def"},  // invalid UTF-8 is no letter
  };
  for (const auto& c : cases) EXPECT_EQ(slugify_title(c.title), c.slug) << c.title;
  // Without a hyphen to drop back to, the cut is made at 40 exactly.
  EXPECT_EQ(slugify_title(fifty), std::string(40, 'a'));
  // Dropping back can cost nearly everything: the first 40 characters are "a-" and 38 b's, and the
  // only hyphen leaves "a".
  EXPECT_EQ(slugify_title("a-" + std::string(45, 'b')), "a");
}

TEST(SlugifyTitle, SlugsAreValidTaskIdParts) {
  for (const char* title : {"Ünïcödé", "日本語のタイトル", "x/y\\z..w", "Tab\tand\nnewline"}) {
    const std::string slug = slugify_title(title);
    // Asserted, not expected, because front() and back() below are undefined on an empty string.
    ASSERT_FALSE(slug.empty());
    ASSERT_LE(slug.size(), 40u);
    for (char c : slug) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << slug;
    EXPECT_NE(slug.front(), '-');
    EXPECT_NE(slug.back(), '-');
  }
}

TEST(NextStage, StepsPositionallyAndRefusesTheEnds) {
  EXPECT_EQ(next_stage("scope").value(), "design");
  EXPECT_EQ(next_stage("architecture").value(), "implementation");
  EXPECT_EQ(next_stage("review").value(), "release");
  EXPECT_EQ(next_stage("release").error(), "Already at final stage: release");
  // Stage names are matched with their case, so "Scope" is unknown and not the first stage.
  EXPECT_EQ(next_stage("Scope").error(), "Unknown stage: Scope");
  EXPECT_EQ(next_stage("").error(), "Unknown stage: ");
}

TEST(StageStateMut, CreatesTheMapWithOneDefaultEntry) {
  records::StateJson state;
  auto& entry = stage_state_mut(state, "design");
  ASSERT_TRUE(state.stages.has_value());
  EXPECT_EQ(state.stages->size(), 1u);
  EXPECT_EQ(entry, records::StageState{});
  // Written through the returned reference; the second call must find this entry, not reset it or
  // add another.
  entry.status = records::StageStatus::in_progress;
  EXPECT_EQ(stage_state_mut(state, "design").status, records::StageStatus::in_progress);
  EXPECT_EQ(state.stages->size(), 1u);
}

TEST(ExistingTaskFolder, ChecksTheIdAndTheFolder) {
  testing::TempFolder project;
  auto app = state::AppState::create();
  // Has to run before set_repo_path: a well-formed id still fails while no project is set.
  EXPECT_EQ(existing_task_folder(*app, "t").error(), state::kNoRepositoryPath);
  ASSERT_TRUE(app->set_repo_path(project.path()));
  std::filesystem::create_directories(project.path() / ".korvane/tasks/task-a");
  testing::write_text(project.path() / ".korvane/tasks/plain-file", "x");
  EXPECT_EQ(existing_task_folder(*app, "task-a").value(), project.path() / ".korvane/tasks/task-a");
  EXPECT_EQ(existing_task_folder(*app, "task-b").error(), "Task directory not found: task-b");
  // A plain file of that name exists, yet it is reported just like a missing folder.
  EXPECT_EQ(existing_task_folder(*app, "plain-file").error(), "Task directory not found: plain-file");
  EXPECT_EQ(existing_task_folder(*app, "../x").error(), "Invalid task ID: ../x");
  EXPECT_EQ(existing_task_folder(*app, "").error(), "Task ID must not be empty");
}

TEST(ExistingTaskFolder, RefusesEveryLinkOnTheWayToTheTaskFiles) {
  testing::TempFolder project;
  auto app = state::AppState::create();
  ASSERT_TRUE(app->set_repo_path(project.path()));
  const std::filesystem::path tasks = project.path() / ".korvane/tasks";
  const std::filesystem::path victim = project.path() / "victim";
  testing::write_text(victim / "task.md", "victim\n");
  testing::write_text(victim / "state.json", "{}\n");
  struct Case {
    const char* name;
    std::filesystem::path link;  // made to point at the victim (its file for a task file)
  };
  const Case cases[] = {
      {"task folder", tasks / "task-a"},
      {"task.md", tasks / "task-a" / "task.md"},
      {"state.json", tasks / "task-a" / "state.json"},
      {"tasks folder", tasks},
      {"project folder", project.path() / ".korvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a link itself and doesn't follow it, so the victim outlives the rounds
    // that linked to it.
    std::filesystem::remove_all(project.path() / ".korvane");
    std::filesystem::create_directories(c.link.parent_path());
    if (c.link.filename() == "task.md" || c.link.filename() == "state.json") {
      // Both files are written first so that just one of them becomes a link and the error can
      // name only that one.
      testing::write_text(c.link.parent_path() / "task.md", "own\n");
      testing::write_text(c.link.parent_path() / "state.json", "{}\n");
      // create_symlink fails on a path that exists, so the plain file has to go first.
      std::filesystem::remove(c.link);
      std::filesystem::create_symlink(victim / c.link.filename(), c.link);
    } else {
      // Gives the linked project folder a real tasks/task-a behind it. With the tasks folder
      // linked, task-a is missing in the victim, yet the link must be reported, not a missing
      // folder.
      std::filesystem::create_directories(victim / "tasks" / "task-a");
      std::filesystem::create_directory_symlink(victim, c.link);
    }
    auto found = existing_task_folder(*app, "task-a");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Refused task task-a: " + c.link.string() + " is a symbolic link");
    EXPECT_EQ(linked_task_path(tasks / "task-a"), c.link);
  }
  EXPECT_EQ(testing::read_text(victim / "state.json"), "{}\n");
}

}  // namespace
}  // namespace korvane::task_store
