// create_task and its shared writer on a real repository.
#include <gtest/gtest.h>

#include <regex>

#include "commands/tasks/creation/create_task.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "commands/tasks/creation/creation_fixture.h"
#include "platform/headless/headless_shell.h"

namespace korvane::creation {
namespace {

using testing::CreationTest;
namespace fs = std::filesystem;

// Creates tasks through create_task and checks both the returned record and the files on disk.
// Requests run against the fixture's repository, and the results are read back from task.md,
// state.json and the telemetry recorder. Refused requests are checked for their exact text and for
// what they leave in the tasks folder. The last test calls create_new_task_folder directly with
// its own id maker, so that it can force id collisions.
class CreateTaskTest : public CreationTest {
 protected:
  Result<records::TaskDetail> create(CreateTaskRequest request) {
    auto app = std::make_shared<platform::HeadlessShell>(state_);
    return create_task(app, *state_, request);
  }
};

TEST_F(CreateTaskTest, TitleOnlyTakesTheDefaults) {
  const auto task = create({.title = "Fix the login form!"});
  ASSERT_TRUE(task) << task.error();
  // The slug is the title in lower case with blanks turned into hyphens and the exclamation mark
  // dropped. Twelve characters from 0-9 and a-z follow it.
  EXPECT_TRUE(std::regex_match(task->id, std::regex("task-fix-the-login-form-[0-9a-z]{12}"))) << task->id;
  EXPECT_EQ(task_ids(), std::vector<std::string>{task->id});
  EXPECT_EQ(task->title, "Fix the login form!");
  EXPECT_EQ(task->type, "task");
  EXPECT_EQ(task->stage, "scope");
  EXPECT_EQ(task->status, "active");

  const auto fm = frontmatter(task->id);
  EXPECT_EQ(fm.priority, "normal");
  EXPECT_EQ(fm.source, "manual");
  EXPECT_FALSE(fm.source_system || fm.source_id || fm.source_url || fm.follows_from);
  EXPECT_EQ(fm.created_by, std::nullopt);  // the repository's git user is no login
  EXPECT_EQ(fm.assignee, std::nullopt);
  // With neither context nor images the document still ends in the brief heading, followed by two
  // empty lines.
  EXPECT_TRUE(task_md(task->id).ends_with("## Story Brief\n\n\n"));

  const auto state = state_json(task->id);
  EXPECT_EQ(state.created_at, state.updated_at);
  EXPECT_TRUE(state.events.empty());
  // The stages are optional in the record, so this must hold before they are dereferenced below.
  ASSERT_TRUE(state.stages);
  EXPECT_EQ(state.stages->size(), 6u);
  for (const auto& [name, stage] : *state.stages) EXPECT_EQ(stage.status, records::StageStatus::not_started) << name;
  EXPECT_FALSE(state.worktree_base_branch_override);
  // Creating a task also puts a README into .korvane, which importing does not do.
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/README.md"));

  const auto events = telemetry_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "task.created");
  // The whole payload is compared, so an extra property, such as the title, would fail here.
  EXPECT_EQ(events[0].second, (nlohmann::json{{"task_id", task->id}, {"task_type", "task"}}));
}

TEST_F(CreateTaskTest, TheBuildersHandleIsCreatorAndAssignee) {
  // A user name in the form of a handle is taken for both fields, unlike the fixture's own git
  // user in the defaults test.
  git({"config", "user.name", "octo-cat"});
  const auto task = create({.title = "Handle"});
  ASSERT_TRUE(task) << task.error();
  const auto fm = frontmatter(task->id);
  EXPECT_EQ(fm.created_by, "octo-cat");
  EXPECT_EQ(fm.assignee, "octo-cat");

  // The name is kept between creations only while git's files are unchanged.
  git({"config", "user.name", "hub-user"});
  // A second creation in the same AppState must see the changed config and not the name found for
  // the first task.
  const auto next = create({.title = "Handle again"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(frontmatter(next->id).created_by, "hub-user");
}

TEST_F(CreateTaskTest, OverrideIsCheckedAgainstTheBranches) {
  git({"branch", "feature/base"});
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> stored;
    std::string error;
  };
  // An empty error means the override is accepted, and stored is then what state.json must hold.
  // Blanks around a name are trimmed, so " feature/base\t" is stored as "feature/base" and "   "
  // counts as no override. Names are matched with their case: "main" exists but "Main" does not. A
  // text that looks like a git option is refused like any other unknown branch.
  const Case cases[] = {
      {"   ", std::nullopt, ""},
      {" feature/base\t", "feature/base", ""},
      {"main", "main", ""},
      {"Main", std::nullopt, "\"Main\" is not a branch in this repo. Pick an existing branch."},
      {"nope", std::nullopt, "\"nope\" is not a branch in this repo. Pick an existing branch."},
      {"--output=/tmp/x", std::nullopt, "\"--output=/tmp/x\" is not a branch in this repo. Pick an existing branch."},
  };
  for (const auto& c : cases) {
    // Taken afresh for each case, since the accepted ones before it have already added folders.
    const auto before = task_ids();
    const auto task = create({.title = "Override", .base_branch_override = c.given});
    if (!c.error.empty()) {
      ASSERT_FALSE(task) << *c.given;
      EXPECT_EQ(task.error(), c.error);
      EXPECT_EQ(task_ids(), before) << "nothing is created for " << *c.given;
      continue;
    }
    ASSERT_TRUE(task) << task.error();
    EXPECT_EQ(state_json(task->id).worktree_base_branch_override, c.stored);
  }
}

TEST_F(CreateTaskTest, WithoutBranchesAnyValidNameIsAcceptedButNoOption) {
  const fs::path plain = root_ / "plain";
  fs::create_directories(plain);
  // This folder has no git repository, so there are no branches to compare with and only the form
  // of the name can be checked.
  ASSERT_TRUE(state_->set_repo_path(plain));
  const auto task = create({.title = "No git", .base_branch_override = "release/next"});
  ASSERT_TRUE(task) << task.error();
  // Read by hand because the fixture's readers look under repo_, while this task was written under
  // the plain folder.
  auto state =
      records::deserialize_state_json(worktree::testing::read_text(plain / ".korvane/tasks" / task->id / "state.json"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->worktree_base_branch_override, "release/next");

  // Each name breaks a rule of git for branch names: a leading hyphen, two dots in a row, a blank,
  // and the sequence "@{".
  for (const std::string bad : {"--output=/tmp/x", "a..b", "bad name", "@{-1}"}) {
    const auto refused = create({.title = "No git", .base_branch_override = bad});
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().starts_with("Invalid base branch name: ")) << refused.error();
  }
}

TEST_F(CreateTaskTest, NoOpenProjectIsAnError) {
  // A fresh AppState on which set_repo_path was never called, unlike the fixture's state_.
  auto fresh = state::AppState::create();
  auto app = std::make_shared<platform::HeadlessShell>(fresh);
  const auto task = create_task(app, *fresh, {.title = "x"});
  ASSERT_FALSE(task);
  EXPECT_EQ(task.error(), "No repository path set. Open a repository first.");
}

TEST_F(CreateTaskTest, ImagesAndContextMakeTheBody) {
  // The empty entry is skipped and takes no number, so the second entry becomes img-001 and the
  // third img-002.
  const std::vector<std::string> images = {"", "data:image/jpeg;base64,Zm9v", "data:image/svg+xml;base64,YmFy"};
  const auto with_context = create({.title = "Pics", .initial_context = "See below", .images = images});
  ASSERT_TRUE(with_context) << with_context.error();
  // The context comes first, then one blank line, then the images on consecutive lines. Labels and
  // file names use the same numbers.
  EXPECT_EQ(with_context->body,
            "# Pics\n\n## Story Brief\n\nSee "
            "below\n\n![image-1](attachments/img-001.jpg)\n![image-2](attachments/img-002.png)\n");
  EXPECT_EQ(worktree::testing::read_text(tasks() / with_context->id / "attachments/img-001.jpg"), "foo");
  EXPECT_EQ(worktree::testing::read_text(tasks() / with_context->id / "attachments/img-002.png"), "bar");

  const auto without = create({.title = "Pics", .images = images});
  ASSERT_TRUE(without) << without.error();
  // Without context the first image follows the heading directly, with no empty paragraph in
  // between.
  EXPECT_TRUE(without->body.starts_with("# Pics\n\n## Story Brief\n\n![image-1](attachments/img-001.jpg)\n"))
      << without->body;
}

TEST_F(CreateTaskTest, ABadSecondImageLeavesTheFirstAndNoDocument) {
  // The first entry is bare base64 without a data prefix and is stored as .png. The second has
  // three characters where base64 needs groups of four, so decoding fails, and the message counts
  // images from 1.
  const auto task = create({.title = "Broken", .images = std::vector<std::string>{"Zm9v", "Zm9"}});
  ASSERT_FALSE(task);
  EXPECT_TRUE(task.error().starts_with("Failed to decode image 2: ")) << task.error();
  const auto ids = task_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(fs::exists(tasks() / ids[0] / "attachments/img-001.png"));
  // Images are written before either document, so a failure among them leaves a folder holding
  // only attachments.
  EXPECT_FALSE(fs::exists(tasks() / ids[0] / "task.md"));
  EXPECT_FALSE(fs::exists(tasks() / ids[0] / "state.json"));
}

TEST_F(CreateTaskTest, FrontMatterValuesCannotInjectKeys) {
  // Written as it stands, this value would end its own line and add a second status key to the
  // front matter. The request is refused before a folder exists.
  const auto injected = create({.title = "Evil", .priority = "normal\n  status: completed"});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error(), "Invalid task priority: line breaks are not allowed");
  EXPECT_TRUE(task_ids().empty());

  // The title is the first heading: a second line would land in the body.
  const auto two_lines = create({.title = "Fix login\n\nand the rest"});
  ASSERT_FALSE(two_lines);
  EXPECT_EQ(two_lines.error(), "Invalid task title: line breaks are not allowed");
  EXPECT_TRUE(task_ids().empty());

  // Each value means something else in plain YAML: "#bug" starts a comment, "high: now" reads as a
  // mapping, and "42" is a number. They must come back as the same text.
  const auto odd = create({.title = "Odd", .task_type = "#bug", .priority = "high: now", .source = "42"});
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ(odd->type, "#bug");
  const auto fm = frontmatter(odd->id);
  EXPECT_EQ(fm.priority, "high: now");
  EXPECT_EQ(fm.source, "42");
  EXPECT_EQ(fm.status, "active");
}

// Two tasks of one slug in the same second share the time characters of their ids.
TEST_F(CreateTaskTest, AnExistingFolderIsNeverReused) {
  fs::create_directories(tasks() / "task-same-000000000000");
  worktree::testing::write_text(tasks() / "task-same-000000000000/task.md", "first task");
  // The id maker hands out the taken id twice and then a free one, so the folder is made on the
  // third try. A fourth call would throw from at().
  std::vector<std::string> ids = {"task-same-000000000000", "task-same-000000000000", "task-same-000000000001"};
  std::size_t next = 0;
  const auto created = create_new_task_folder(tasks(), "same", [&](std::string_view slug) {
    EXPECT_EQ(slug, "same");
    return ids.at(next++);
  });
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->id, "task-same-000000000001");
  EXPECT_EQ(created->folder, tasks() / "task-same-000000000001");
  EXPECT_TRUE(fs::is_directory(created->folder));
  EXPECT_EQ(worktree::testing::read_text(tasks() / "task-same-000000000000/task.md"), "first task");

  // Here the name is taken by a regular file and the id maker repeats the same id, so no retry can
  // succeed. The call has to end with the system's error instead of asking for ids forever.
  worktree::testing::write_text(tasks() / "task-file-000000000000", "a file, not a folder");
  const auto stuck = create_new_task_folder(tasks(), "file", [](std::string_view) { return "task-file-000000000000"; });
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "Failed to create task directory: File exists (os error 17)");
}

}  // namespace
}  // namespace korvane::creation
