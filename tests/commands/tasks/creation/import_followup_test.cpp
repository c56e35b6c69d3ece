// Importing tracker items and following up completed tasks.
#include <gtest/gtest.h>

#include <regex>

#include "commands/tasks/creation/create_task.h"
#include "commands/tasks/creation/creation_fixture.h"
#include "commands/tasks/creation/followup_task.h"
#include "commands/tasks/creation/import_external.h"
#include "platform/headless/headless_shell.h"
#include "git/sync/orchestrator_handle.h"
#include "store/task_store/load_task.h"

namespace korvane::creation {
namespace {

using testing::CreationTest;
namespace fs = std::filesystem;

using ImportTest = CreationTest;

// Checks import_external and create_followup_task by what they return and by the task files they
// write. The import tests look at how ids, titles and bodies are built from the tracker's fields
// and at how those fields survive being loaded again. The follow-up tests first make a parent with
// create_task and set its status on disk, then ask for a child and look at both folders. A final
// test puts a sync channel into the state and reads the commit requests that the three ways of
// creating a task send.
TEST_F(ImportTest, AnUntitledItemIsNamedAfterItsId) {
  const auto task = import_external(*state_, {.source_system = "linear", .source_id = "ENG-42"});
  ASSERT_TRUE(task) << task.error();
  // Without a title the slug is made from the source id followed by the system, in lower case:
  // ENG-42 and linear give eng-42-linear.
  EXPECT_TRUE(std::regex_match(task->id, std::regex("task-eng-42-linear-[0-9a-z]{12}"))) << task->id;
  EXPECT_EQ(task->title, "Importing ENG-42 \xE2\x80\x94 scoping in progress");
  EXPECT_EQ(task->body,
            "# Importing ENG-42 \xE2\x80\x94 scoping in progress\n\n## Story Brief\n\n"
            "**Imported Issue**\n- **Source system:** linear\n- **Source ID:** ENG-42\n");
  const auto fm = frontmatter(task->id);
  EXPECT_EQ(fm.source, "imported");
  EXPECT_EQ(fm.priority, "normal");
  EXPECT_EQ(fm.source_system, "linear");
  EXPECT_EQ(fm.source_id, "ENG-42");
  EXPECT_FALSE(fm.source_url);
  EXPECT_FALSE(state_json(task->id).owner_device_id);
  // Looked up in the raw JSON, because the key itself must be absent.
  EXPECT_FALSE(state_value(task->id).contains("ownerBuilder"));
  // Unlike create_task, an import writes no README and records no telemetry event.
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/README.md"));
  EXPECT_TRUE(telemetry_->events().empty());
}

TEST_F(ImportTest, WithATitleTheSlugComesFromTheTitleAlone) {
  const auto task = import_external(*state_, {.source_system = "github",
                                              .source_id = "7",
                                              .source_url = "https://example.invalid/7",
                                              .external_title = "Crash on start",
                                              .task_type = "bug"});
  ASSERT_TRUE(task) << task.error();
  // Once there is a title, neither the source id nor the system goes into the slug.
  EXPECT_TRUE(std::regex_match(task->id, std::regex("task-crash-on-start-[0-9a-z]{12}"))) << task->id;
  EXPECT_EQ(task->type, "bug");
  // The URL line is added after the id only when a URL is given. The untitled import above ends
  // with the id line.
  EXPECT_TRUE(task->body.ends_with("- **Source ID:** 7\n- **Source URL:** https://example.invalid/7\n"));
  EXPECT_EQ(frontmatter(task->id).source_url, "https://example.invalid/7");
}

// A tracker's issue number is text: written quoted, it loads back as the same text.
TEST_F(ImportTest, ANumericIssueIdLoadsBack) {
  const auto task = import_external(*state_, {.source_system = "github", .source_id = "42"});
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->source_id, "42");
  // Without the quotes YAML would read 42 as an integer and not as text.
  EXPECT_NE(task_md(task->id).find("  source_id: '42'\n"), std::string::npos) << task_md(task->id);
  // Loading from the folder tests the written file, whereas the record returned above could be
  // right even if the file were not.
  const auto loaded = task_store::load_task(tasks() / task->id);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->source_id, "42");
}

// Documents written by hand or by older versions hold plain numbers and booleans.
TEST_F(ImportTest, PlainNumbersAndBooleansReadAsText) {
  const auto task = import_external(*state_, {.source_system = "github", .source_id = "1"});
  ASSERT_TRUE(task) << task.error();
  std::string text = task_md(task->id);
  // Replaces the three characters '1', quotes included, with a bare 1001, so the document now
  // holds a YAML integer.
  text.replace(text.find("'1'"), 3, "1001");
  // "type: task" is ten characters long, and the value put in its place is a YAML boolean. If
  // either text were not found, replace would throw and the test would fail.
  text.replace(text.find("type: task"), 10, "type: true");
  worktree::testing::write_text(tasks() / task->id / "task.md", text);
  const auto loaded = task_store::load_task(tasks() / task->id);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->source_id, "1001");
  EXPECT_EQ(loaded->type, "true");
}

TEST_F(ImportTest, BadOverridesAndInjectedIdsCreateNothing) {
  const auto branch =
      import_external(*state_, {.source_system = "linear", .source_id = "A-1", .base_branch_override = "nope"});
  ASSERT_FALSE(branch);
  EXPECT_EQ(branch.error(), "\"nope\" is not a branch in this repo. Pick an existing branch.");
  // The line break would let the rest of the id stand as a line of its own in the front matter.
  const auto injected = import_external(*state_, {.source_system = "linear", .source_id = "A-1\nstatus: completed"});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error(), "Invalid task source id: line breaks are not allowed");
  // Both refusals come before a folder is made. The request after this differs from the first only
  // in its override, which is trimmed to "main".
  EXPECT_TRUE(task_ids().empty());

  const auto ok =
      import_external(*state_, {.source_system = "linear", .source_id = "A-1", .base_branch_override = " main "});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(state_json(ok->id).worktree_base_branch_override, "main");
}

// Adds a parent task in a chosen state to the creation fixture. Each parent is made by
// create_task, so it has both of its files and has already recorded a telemetry event.
class FollowupTest : public CreationTest {
 protected:
  // A task with the given status and front-matter type line.
  std::string parent(const std::string& status, std::optional<std::string> type = "task") {
    auto app = std::make_shared<platform::HeadlessShell>(state_);
    const auto task = create_task(app, *state_, {.title = "Parent", .task_type = type.value_or("task")});
    EXPECT_TRUE(task) << task.error();
    // create_task makes active tasks, so the status is changed afterwards, and only in state.json.
    // The front matter of task.md still says active, which shows that follow-ups judge the parent
    // by its state file.
    auto state = state_json(task->id);
    state.status = status;
    worktree::testing::write_text(tasks() / task->id / "state.json", records::serialize_state_json(state));
    // A missing type cannot be requested, so the task is created as "task" and its type line is
    // then cut out: two blanks, ten characters and the newline make 13.
    if (!type) {
      std::string text = task_md(task->id);
      text.erase(text.find("  type: task\n"), 13);
      worktree::testing::write_text(tasks() / task->id / "task.md", text);
    }
    return task->id;
  }

  std::vector<std::string> ids_besides(const std::string& id) {
    auto ids = task_ids();
    std::erase(ids, id);
    return ids;
  }
};

TEST_F(FollowupTest, ParentFaultsAreRefusedWithTheirTexts) {
  const std::string completed = parent("completed");
  const std::string prefix = "ERR_FOLLOWUP_INVALID_PARENT:";
  struct Case {
    std::string what;
    std::string parent_id;
    std::string error;  // a prefix of the message
  };
  const std::string archived = parent("archived");
  const std::string cancelled = parent("cancelled");
  const std::string awaiting = parent("awaiting_merge");
  const std::string broken_state = parent("completed");
  const std::string no_document = parent("completed");
  const std::string bad_document = parent("completed");
  // Three completed parents are damaged in one way each, so that only the file in question can
  // cause the refusal: a state that is not JSON, a missing document, and front matter with an
  // unclosed YAML list.
  worktree::testing::write_text(tasks() / broken_state / "state.json", "{not json");
  fs::remove(tasks() / no_document / "task.md");
  worktree::testing::write_text(tasks() / bad_document / "task.md", "---\nkorvane: [\n---\n# x\n");
  // The blank id and the id with blanks around it are refused without the follow-up prefix. The
  // parent id is not trimmed: even a valid one is refused with its blanks, which are repeated in
  // the message.
  const Case cases[] = {
      {"blank parent id", "  ", "Parent task ID required"},
      {"parent id with blanks", " " + completed + " ", "Invalid task ID:  " + completed + " "},
      {"missing parent", "task-gone-000000000000", prefix + "parent task-gone-000000000000 not found"},
      {"archived", archived, prefix + "parent must be completed (was archived)"},
      {"cancelled", cancelled, prefix + "parent must be completed (was cancelled)"},
      {"awaiting merge", awaiting, prefix + "parent must be completed (was awaiting_merge)"},
      {"unreadable state", broken_state, prefix + "failed to read parent state: "},
      {"missing document", no_document, prefix + "failed to read parent task.md: "},
      {"broken document", bad_document, prefix + "failed to parse parent task.md: Failed to parse frontmatter YAML: "},
  };
  // Taken once, after all parents exist, because none of the cases may add a folder.
  const auto before = task_ids();
  for (const auto& c : cases) {
    const auto child = create_followup_task(*state_, {.parent_task_id = c.parent_id, .title = "Child"});
    ASSERT_FALSE(child) << c.what;
    // Only the beginning is compared, since some messages go on with the text of the parser or the
    // system.
    EXPECT_TRUE(child.error().starts_with(c.error)) << c.what << ": " << child.error();
  }
  // The parent is valid here, so the title of blanks alone is what gets refused.
  const auto blank_title = create_followup_task(*state_, {.parent_task_id = completed, .title = " \t "});
  ASSERT_FALSE(blank_title);
  EXPECT_EQ(blank_title.error(), "Title required");
  EXPECT_EQ(task_ids(), before);
}

// A parent folder that is a link (a collaborator can commit one) is refused
// before the parent's state is written, and nothing lands where it points.
TEST_F(FollowupTest, ALinkedParentIsRefusedAndWhatItPointsAtStays) {
  const std::string id = parent("completed");
  const fs::path victim = root_ / "victim";
  // The real folder moves out of the tasks directory and a link takes its old name. The parent
  // still looks completed when read through the link, so only the link itself can be the reason to
  // refuse.
  fs::rename(tasks() / id, victim);
  fs::create_directory_symlink(victim, tasks() / id);
  // Kept as raw text, so that even an added event or a new timestamp would show in the comparison
  // below.
  const std::string state_before = worktree::testing::read_text(victim / "state.json");
  const auto before = task_ids();
  const auto child = create_followup_task(*state_, {.parent_task_id = id, .title = "Child"});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(),
            "ERR_FOLLOWUP_INVALID_PARENT:Refused task " + id + ": " + (tasks() / id).string() + " is a symbolic link");
  EXPECT_EQ(worktree::testing::read_text(victim / "state.json"), state_before);
  EXPECT_EQ(task_ids(), before);
}

TEST_F(FollowupTest, TheChildInheritsTheTypeAndTheParentRecordsIt) {
  const std::string id = parent("completed", "manual");
  const auto child =
      create_followup_task(*state_, {.parent_task_id = id, .title = "  Next step  ", .initial_context = "Why"});
  // The title is trimmed, while the type comes from the parent because the request gives none.
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->title, "Next step");
  EXPECT_EQ(child->type, "manual");
  EXPECT_EQ(child->follows_from, id);
  EXPECT_TRUE(child->body.ends_with("## Story Brief\n\nWhy\n"));
  const auto fm = frontmatter(child->id);
  EXPECT_EQ(fm.follows_from, id);
  EXPECT_EQ(fm.source, "manual");
  EXPECT_EQ(fm.priority, "normal");
  // The link back to the parent is kept in the returned record, in the front matter and in
  // state.json.
  EXPECT_EQ(state_json(child->id).follows_from, id);

  const auto parent_state = state_json(id);
  ASSERT_FALSE(parent_state.events.empty());
  const auto& event = parent_state.events.back();
  // The empty defaults turn a missing key into a failed comparison instead of an exception.
  EXPECT_EQ(event.value("type", ""), "followup_created");
  EXPECT_EQ(event.value("child_task_id", ""), child->id);
  // The event and the parent's update time carry the same timestamp.
  EXPECT_EQ(parent_state.updated_at, event.value("timestamp", ""));

  // Making the parent already recorded an event of its own, so only the last one belongs to the
  // follow-up.
  const auto events = telemetry_->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "task.followup_created");
  EXPECT_EQ(events.back().second,
            (nlohmann::json{{"task_id", child->id}, {"task_type", "manual"}, {"parent_task_id", id}}));
}

TEST_F(FollowupTest, AParentWithoutTypeGivesATask) {
  const std::string id = parent("completed", std::nullopt);
  // If the type line were still there, the child could inherit "task" and the fallback would not
  // be tested.
  ASSERT_FALSE(frontmatter(id).type);
  const auto child = create_followup_task(*state_, {.parent_task_id = id, .title = "Child", .priority = "high"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->type, "task");
  EXPECT_EQ(frontmatter(child->id).priority, "high");
}

// With an orchestrator running, each way of creating a task asks for a commit of its folder.
TEST_F(FollowupTest, EachCreationRequestsAnArtifactCommit) {
  // The parent is made before the channel is installed, so its own creation puts no request into
  // the queue read below.
  const std::string id = parent("completed");
  auto channel = std::make_shared<sync::SyncRequestChannel>();
  *state_->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(channel);
  auto app = std::make_shared<platform::HeadlessShell>(state_);
  const auto created = create_task(app, *state_, {.title = "Made"});
  const auto imported = import_external(*state_, {.source_system = "github", .source_id = "5"});
  const auto child = create_followup_task(*state_, {.parent_task_id = id, .title = "Child"});
  ASSERT_TRUE(created && imported && child);
  // Listed in the order of the calls above, because the requests are received in the order they
  // were sent.
  const std::pair<std::string, std::string> expected[] = {
      {created->id, "create"}, {imported->id, "import external"}, {child->id, "create followup"}};
  for (const auto& [task_id, label] : expected) {
    const auto request = channel->try_receive();
    ASSERT_TRUE(request) << label;
    // get_if gives null for another kind of request, so the check below fails with the label
    // instead of throwing.
    const auto* commit = std::get_if<sync::CommitArtifacts>(&*request);
    ASSERT_NE(commit, nullptr) << label;
    EXPECT_EQ(commit->scope, sync::CommitScope(sync::TaskScope{task_id}));
    EXPECT_EQ(commit->label, label);
    // The path is relative to the repository and names the new task's folder alone, for the
    // follow-up as well.
    EXPECT_EQ(commit->paths, std::vector<std::string>{".korvane/tasks/" + task_id});
  }
  // The queue is now empty: each creation sent exactly one request.
  EXPECT_FALSE(channel->try_receive());
}

}  // namespace
}  // namespace korvane::creation
