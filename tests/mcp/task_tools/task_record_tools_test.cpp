// The orchestrator's task tools through the application's dispatcher: listing,
// reading, creating, cancelling, deleting, and the linked issues of stage agents.
#include "task_tools_fixture.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "agents/watcher/project_watcher.h"
#include "pipeline/stage_pipeline/task_list/task_list.h"
#include "platform/file_stamp.h"
#include "records/front_matter/task_document.h"
#include "store/app_services/services.h"
#include "store/state/services_for_tests.h"
#include "store/task_store/task_file_cache.h"

namespace korvane::mcp::testing {
namespace {

class TaskRecordTools : public TaskToolsTest {
 protected:
  // The listing's text as the server's own thread gets it, without the pool; none
  // when the dispatcher leaves the call to the pool.
  std::optional<std::string> listing_at_once() {
    const auto outcome = dispatcher_->call_tool_at_once({"korvane_list_tasks", json::object(), orchestrator()});
    if (!outcome) return std::nullopt;
    return text_of(*outcome);
  }
};

TEST_F(TaskRecordTools, CreatedTasksAreListedByFolderNameAndReadBack) {
  EXPECT_EQ(call_text("korvane_list_tasks", json::object()), "[]");
  const auto first = json::parse(call_text("korvane_create_task", {{"title", "Fix the login"}}));
  const auto second = json::parse(call_text("korvane_create_task", {{"title", "Fix the login"}}));
  ASSERT_TRUE(first.contains("id") && second.contains("id"));
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(first["stage"], "scope");
  EXPECT_EQ(emitted("mcp:task-created").size(), 2u);

  // A stray file, a folder without state.json and a broken state.json are left out.
  write_text(repo_ / ".korvane/tasks/stray.txt", "x");
  write_text(folder("task-a-broken") / "task.md", document("task-a-broken", "active", "scope"));
  write_text(folder("task-a-broken") / "state.json", "{not json");
  write_text(folder("task-b-no-state") / "task.md", document("task-b-no-state", "active", "scope"));

  const auto listed = json::parse(call_text("korvane_list_tasks", {{"ignored", 1}}));
  ASSERT_EQ(listed.size(), 2u);
  std::vector<std::string> ids{listed[0]["id"], listed[1]["id"]};
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(listed[0]["title"], "Fix the login");
  // The six keys of a summary, in byte order.
  std::vector<std::string> keys;
  for (auto& [key, value] : listed[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "id", "stage", "status", "title", "updatedAt"}));

  const auto read = json::parse(call_text("korvane_read_task", {{"id", first["id"]}}));
  EXPECT_EQ(read["id"], first["id"]);
  EXPECT_EQ(call_text("korvane_read_task", {{"task_id", first["id"]}}), "error: Missing required argument: id");
}

// The agents' listing is the builder's task list: an edit made behind the server's back after
// listings that found nothing changed (the second answered from the first's text) shows at the
// next one, and a task folder reached through a symbolic link (which could name any folder on the
// machine) is left out, as the builder's list leaves it out.
TEST_F(TaskRecordTools, TheListingFollowsAnEditAndLeavesOutALinkedFolder) {
  const auto made = json::parse(call_text("korvane_create_task", {{"title", "First title"}}));
  const std::string id = made["id"];
  const std::string first = call_text("korvane_list_tasks", json::object());
  EXPECT_EQ(json::parse(first)[0]["title"], "First title");
  EXPECT_EQ(call_text("korvane_list_tasks", json::object()), first);

  const fs::path task_md = folder(id) / "task.md";
  std::string text = read_text(task_md);
  const auto at = text.find("First title");
  ASSERT_NE(at, std::string::npos) << text;
  write_text(task_md, text.replace(at, 11, "A longer second title"));
  auto listed = json::parse(call_text("korvane_list_tasks", json::object()));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["title"], "A longer second title");

  const fs::path outside = root_ / "outside-task";
  fs::copy(folder(id), outside, fs::copy_options::recursive);
  fs::create_directory_symlink(outside, repo_ / ".korvane/tasks/task-linked-1");
  listed = json::parse(call_text("korvane_list_tasks", json::object()));
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], id);
}

// Waits until the project watcher has caught up with every change made so far; twenty
// seconds are a safety net only a watcher that never settles reaches.
bool settle_watcher(state::AppState& state) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      auto held = state.watcher.lock();
      auto* running = dynamic_cast<watcher::InotifyFileWatcher*>(held->get());
      if (running == nullptr) return false;
      if (running->watch().settled_changes(*state.tasks_dir(), 2)) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// With the project watcher running, a listing while nothing changed reads no task at all
// (its summaries forgotten, none come back) and is answered at once, a change made behind
// the server's back shows at the very next call however soon it comes (and is never
// answered at once from the listing before it), and with the watcher stopped the listing
// looks at the tasks again.
TEST_F(TaskRecordTools, WhileTheWatcherSeesNoChangeTheListingReadsNoTask) {
  // The task list keeps no summary of files changed within its stamps' trust window. The
  // first two listings read on a file clock moved past it, so a summary kept shows that a
  // listing read the task; the later ones read on the file system's own time.
  auto ahead_ns = std::make_shared<std::atomic<std::int64_t>>(0);
  auto services = *state_->services();
  services.clock.files = [ahead_ns] { return platform::file_clock_now_ns() + ahead_ns->load(); };
  state::ServicesForTests::replace(*state_, std::move(services));
  const auto made = json::parse(call_text("korvane_create_task", {{"title", "Title 0"}}));
  const fs::path task_md = folder(made["id"].get<std::string>()) / "task.md";
  ahead_ns->store(task_store::kStampTrustWindowNs + 100'000'000);
  auto started = watcher::start_fs_watcher(app_, repo_, {});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(state_->set_watcher(std::move(*started)));
  ASSERT_TRUE(settle_watcher(*state_));
  const std::string first = call_text("korvane_list_tasks", json::object());
  ASSERT_EQ(stage_pipeline::cached_task_summaries(*state_), 1u);
  stage_pipeline::forget_cached_task_summaries(*state_);
  EXPECT_EQ(call_text("korvane_list_tasks", json::object()), first);
  EXPECT_EQ(stage_pipeline::cached_task_summaries(*state_), 0u);
  EXPECT_EQ(listing_at_once(), first);
  // Edits within one tick of the kernel's file times can leave equal stamps: from here on
  // the window holds them back from the summaries, as it does in the application.
  ahead_ns->store(0);

  std::string text = read_text(task_md);
  for (int round = 1; round <= 100; ++round) {
    const std::string before = "Title " + std::to_string(round - 1);
    const std::string after = "Title " + std::to_string(round);
    text.replace(text.find(before), before.size(), after);
    write_text(task_md, text);
    ASSERT_EQ(listing_at_once(), std::nullopt) << "round " << round;
    const auto listed = json::parse(call_text("korvane_list_tasks", json::object()));
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0]["title"], after) << "round " << round;
  }

  ASSERT_TRUE(state_->stop_watcher());
  EXPECT_EQ(listing_at_once(), std::nullopt);
  text.replace(text.find("Title 100"), 9, "Unwatched");
  write_text(task_md, text);
  EXPECT_EQ(json::parse(call_text("korvane_list_tasks", json::object()))[0]["title"], "Unwatched");
}

TEST_F(TaskRecordTools, ADescriptionKeepsItsHeadingsBelowTheStoryBriefAndTheTypeIsQuoted) {
  const auto created = json::parse(
      call_text("korvane_create_task", {{"title", "Add export"},
                                        {"description", "## Goal\nExport.\n## Notes\n### Kept\nA ## inside stays."},
                                        {"task_type", "spike: odd"}}));
  const std::string text = read_text(folder(created["id"].get<std::string>()) / "task.md");
  EXPECT_NE(text.find("## Story Brief\n"), std::string::npos);
  EXPECT_NE(text.find("### Goal\nExport.\n### Notes\n### Kept\nA ## inside stays."), std::string::npos) << text;
  // The value reads back as given: the front-matter writer quoted it.
  auto document = records::parse_task_frontmatter(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->frontmatter.type, "spike: odd");
  // A value that would add a key to the front matter is refused, and no task is made.
  EXPECT_EQ(call_text("korvane_create_task", {{"title", "Sneaky"}, {"task_type", "task\nmode: autonomous"}}),
            "error: Invalid task type: line breaks are not allowed");
  EXPECT_EQ(json::parse(call_text("korvane_list_tasks", json::object())).size(), 1u);
}

TEST_F(TaskRecordTools, ARefusedCancellationStopsNoAgent) {
  write_task(base_state("active", "implementation"));
  add_session("agent-1", "implementation", kTask);
  EXPECT_EQ(call_text("korvane_cancel_task", {{"task_id", kTask}, {"reason", "bored"}}),
            "error: Invalid cancel reason: 'bored'. Must be one of: duplicate, not_needed, superseded, mistake");
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_EQ(state().status, "active");

  const auto cancelled = json::parse(call_text(
      "korvane_cancel_task", {{"task_id", kTask}, {"reason", "duplicate"}, {"duplicate_of", "task-other-1"}}));
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_NE(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_EQ(last_event("task_cancelled").value("duplicate_of", ""), "task-other-1");
  EXPECT_EQ(emitted("korvane:task-cancelled").size(), 1u);
  EXPECT_EQ(call_text("korvane_cancel_task", {{"task_id", kTask}}), "error: Task is already cancelled");
}

TEST_F(TaskRecordTools, DeletionChecksTheIdAndRemovesTheFolder) {
  write_task(base_state("active", "scope"));
  EXPECT_EQ(call_text("korvane_delete_task", {{"task_id", "../task-1"}}), "error: Invalid task ID: ../task-1");
  EXPECT_EQ(call_text("korvane_delete_task", {{"task_id", "task-unknown-1"}}),
            "error: Task directory not found: task-unknown-1");
  EXPECT_EQ(call_text("korvane_delete_task", {{"task_id", kTask}}), "Task " + std::string(kTask) + " deleted");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(emitted("korvane:task-deleted").size(), 1u);
}

TEST_F(TaskRecordTools, TaskIdsAreCheckedBeforeAnyFolderIsTouched) {
  struct Case {
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases{
      {json::object(), "error: Missing required argument: task_id"},
      {{{"task_id", 5}}, "error: Missing required argument: task_id"},
      {{{"task_id", ""}}, "error: Task ID must not be empty"},
      {{{"task_id", "Task-1"}}, "error: Invalid task ID: Task-1"},
      {{{"task_id", "task_1"}}, "error: Invalid task ID: task_1"},
      {{{"task_id", "task-none-1"}}, "error: Task directory not found: task-none-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_text("korvane_work_resumed", c.arguments), c.expected) << c.arguments;
}

TEST_F(TaskRecordTools, IssuesAreLinkedOnceAndUnlinked) {
  write_task(base_state("active", "scope"));
  EXPECT_EQ(call_text("korvane_link_issue", {{"task_id", "task-none-1"}, {"system", "GitHub"}, {"issue_id", "7"}}),
            "error: Invalid system 'GitHub' for task task-none-1. Valid systems: linear, github-issues, jira, "
            "gitlab-issues, sentry");
  const json link{{"task_id", kTask}, {"system", "jira"}, {"issue_id", "KOR-7"}, {"url", "https://x/KOR-7"}};
  const std::string linked =
      "Linked jira issue KOR-7 to task " + std::string(kTask) + ". Task now has 1 linked issue(s).";
  EXPECT_EQ(call_text("korvane_link_issue", link), linked);
  EXPECT_EQ(call_text("korvane_link_issue", link), linked);
  ASSERT_EQ(telemetry_->events().size(), 2u);
  EXPECT_EQ(telemetry_->events()[0].first, "import.completed");

  const std::string before = read_text(folder() / "task.md");
  EXPECT_EQ(call_text("korvane_unlink_issue", {{"task_id", kTask}, {"system", "linear"}, {"issue_id", "KOR-7"}}),
            "error: Issue linear/KOR-7 is not linked to task " + std::string(kTask));
  EXPECT_EQ(read_text(folder() / "task.md"), before);
  EXPECT_EQ(call_text("korvane_unlink_issue", {{"task_id", kTask}, {"system", "jira"}, {"issue_id", "KOR-7"}}),
            "Unlinked jira issue KOR-7 from task " + std::string(kTask) + ". Task now has 0 linked issue(s).");
}

}  // namespace
}  // namespace korvane::mcp::testing
