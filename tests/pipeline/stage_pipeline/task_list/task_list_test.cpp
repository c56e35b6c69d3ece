// The task list over a fixture of several tasks.
#include "pipeline/stage_pipeline/task_list/task_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "base/logging/log_capture.h"
#include "platform/file_stamp.h"
#include "platform/process.h"
#include "support/build_paths.h"

#include "store/state/state.h"
#include "store/task_store/task_files.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using testing::event;
using J = nlohmann::json;

J at(const std::string& type, J fields, const std::string& timestamp) {
  fields["timestamp"] = timestamp;
  return event(type, std::move(fields));
}

class TaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two follow-ups of the parent, created in the opposite order of their names.
    testing::write_task(
        tasks(), "task-parent", "Parent",
        testing::state_value("task-parent", "release", {{"status", "completed"}, {"ownerDeviceId", "dev-me"}}));
    testing::write_task(tasks(), "task-a-late", "Late follow-up",
                        testing::state_value("task-a-late", "scope",
                                             {{"createdAt", "2026-03-02T00:00:00Z"}, {"followsFrom", "task-parent"}}));
    testing::write_task(tasks(), "task-b-early", "Early follow-up",
                        testing::state_value("task-b-early", "scope", {{"createdAt", "2026-03-01T00:00:00Z"}}),
                        "  follows_from: task-parent\n");
    testing::write_task(
        tasks(), "task-phase", "Phased",
        testing::state_value("task-phase", "implementation",
                             {{"phase", 2},
                              {"totalPhases", 3},
                              {"ownerDeviceId", "dev-other"},
                              {"events",
                               {at("phase_awaiting_approval", {{"phase", 2}}, "2026-03-03T00:00:00Z"),
                                at("phase_awaiting_approval", {{"phase", 2}}, "2026-03-04T00:00:00Z"),
                                at("phase_awaiting_approval", {{"phase", 1}}, "2026-03-05T00:00:00Z")}}}));
    testing::write_task(
        tasks(), "task-reverted", "Reverted",
        testing::state_value(
            "task-reverted", "scope",
            {{"status", "cancelled"}, {"events", {event("task_cancelled"), event("task_reverted_to_backlog")}}}));
    testing::write_task(tasks(), "task-looped", "Looped and done",
                        testing::state_value("task-looped", "release",
                                             {{"events", {event("stage_looped_back"), event("task_completed")}}}));
    testing::write_task(
        tasks(), "task-running", "",
        testing::state_value("task-running", "design",
                             {{"events",
                               {at("stage_agent_started", {{"stage", "design"}}, "2026-03-06T00:00:00Z"),
                                event("stage_looped_back")}}}));
    // Left out: no task.md, a broken state.json, a plain file.
    fs::create_directories(tasks() / "task-empty");
    testing::write_task(tasks(), "task-broken", "Broken", testing::state_value("task-broken", "scope"));
    testing::write_text(tasks() / "task-broken" / "state.json", "{");
    testing::write_text(tasks() / "stray.txt", "x");
  }

  std::map<std::string, records::TaskSummary> listed() {
    std::map<std::string, records::TaskSummary> by_id;
    for (auto& summary : list_tasks_as(*state_, tasks(), "dev-me")) by_id.emplace(summary.id, summary);
    return by_id;
  }

  // Enough tasks for several listing threads, every 37th with a state.json
  // that does not parse; the ids of the broken ones, with task-broken's.
  std::set<std::string> write_bulk_tasks() {
    std::set<std::string> broken = {"task-broken"};
    for (int n = 0; n < 300; ++n) {
      const std::string id = "task-bulk-" + std::to_string(n);
      const char* stage = n % 2 ? "implementation" : "design";
      testing::write_task(
          tasks(), id, "Bulk " + std::to_string(n),
          testing::state_value(id, stage,
                               {{"phase", n % 3},
                                {"events",
                                 {at("stage_agent_started", {{"stage", stage}}, "2026-03-01T00:00:00Z"),
                                  at("phase_awaiting_approval", {{"phase", n % 3}}, "2026-03-02T00:00:00Z"),
                                  at("stage_work_complete", {{"stage", stage}}, "2026-03-03T00:00:00Z")}}}),
          n % 5 ? "" : "  follows_from: task-bulk-" + std::to_string(n / 2) + "\n");
      if (n % 37 == 0) {
        testing::write_text(tasks() / id / "state.json", "{\"id\": 1}");
        broken.insert(id);
      }
    }
    return broken;
  }

  // The answer as the front end receives it, and the same read from the files alone;
  // read as at `read_at_` when a test moves the clock on.
  std::string answer() {
    return records::serialize_task_list(read_at_ ? list_tasks_as(*state_, tasks(), "dev-me", *read_at_)
                                                 : list_tasks_as(*state_, tasks(), "dev-me"));
  }
  std::string answer_from_files() {
    forget_cached_task_summaries(*state_);
    return answer();
  }

  fs::path tasks() const { return project_.path() / ".korvane/tasks"; }
  testing::TempFolder project_;
  std::optional<std::int64_t> read_at_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
};

TEST_F(TaskListTest, ListsReadableTasksOnly) {
  auto by_id = listed();
  std::vector<std::string> ids;
  for (const auto& [id, summary] : by_id) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"task-a-late", "task-b-early", "task-looped", "task-parent", "task-phase",
                                           "task-reverted", "task-running"}));
}

TEST_F(TaskListTest, FollowUpsAreOrderedByCreationTime) {
  auto by_id = listed();
  EXPECT_EQ(by_id["task-parent"].followed_up_by, (std::vector<std::string>{"task-b-early", "task-a-late"}));
  EXPECT_EQ(by_id["task-a-late"].followed_up_by, std::nullopt);
  EXPECT_EQ(by_id["task-b-early"].follows_from, "task-parent");
}

TEST_F(TaskListTest, DerivedFields) {
  auto by_id = listed();
  const auto& phase = by_id["task-phase"];
  EXPECT_EQ(phase.current_stage_status, StageStatus::awaiting_approval);
  EXPECT_EQ(phase.needs_you_since, "2026-03-04T00:00:00Z");
  EXPECT_EQ(phase.ownership, records::TaskOwnership::foreign);
  EXPECT_EQ(by_id["task-parent"].ownership, records::TaskOwnership::mine);
  EXPECT_EQ(by_id["task-a-late"].ownership, records::TaskOwnership::unowned);

  EXPECT_EQ(by_id["task-reverted"].reverted_to_backlog, std::optional<bool>(true));
  EXPECT_EQ(by_id["task-a-late"].reverted_to_backlog, std::nullopt);
  EXPECT_EQ(by_id["task-looped"].is_looped_back, std::nullopt);

  const auto& running = by_id["task-running"];
  EXPECT_EQ(running.title, "task-running");
  EXPECT_EQ(running.is_looped_back, std::optional<bool>(true));
  EXPECT_EQ(running.current_stage_status, StageStatus::in_progress);
  EXPECT_EQ(running.running_since, "2026-03-06T00:00:00Z");
  EXPECT_EQ(running.needs_you_since, std::nullopt);
}

// A merge origin refused is listed as such, with its base and git's reason, until a
// newer merge of the task replaces it; a published one and an open task carry none.
TEST_F(TaskListTest, AMergeThatWasNotPublishedIsListedAsSuch) {
  const J merged = at("worktree_merged", {{"base_branch", "main"}}, "2026-03-08T00:00:00Z");
  const J refused =
      at("base_publish_failed", {{"base_branch", "main"}, {"reason", "quota exceeded"}}, "2026-03-08T00:00:01Z");
  const J completed = at("task_completed", {}, "2026-03-08T00:00:02Z");
  testing::write_task(tasks(), "task-unpublished", "Unpublished",
                      testing::state_value("task-unpublished", "release",
                                           {{"status", "completed"}, {"events", {merged, refused, completed}}}));
  testing::write_task(
      tasks(), "task-republished", "Merged again",
      testing::state_value(
          "task-republished", "release",
          {{"status", "completed"}, {"events", {merged, refused, event("stage_looped_back"), merged, completed}}}));
  testing::write_task(tasks(), "task-reopened", "Reopened",
                      testing::state_value("task-reopened", "implementation", {{"events", {merged, refused}}}));
  auto by_id = listed();
  EXPECT_EQ(by_id["task-unpublished"].unpublished_merge,
            (records::UnpublishedMerge{"main", "2026-03-08T00:00:01Z", "quota exceeded"}));
  EXPECT_EQ(by_id["task-republished"].unpublished_merge, std::nullopt);
  EXPECT_EQ(by_id["task-reopened"].unpublished_merge, std::nullopt);
  EXPECT_EQ(by_id["task-parent"].unpublished_merge, std::nullopt);
  std::string text;
  records::serialize_task_summary(text, by_id["task-unpublished"]);
  EXPECT_NE(
      text.find(R"("unpublishedMerge":{"baseBranch":"main","at":"2026-03-08T00:00:01Z","reason":"quota exceeded"})"),
      std::string::npos)
      << text;
}

// A stage cut short by the quit and a failed run are told apart from one nobody has started yet.
TEST_F(TaskListTest, HowTheCurrentStagesLastRunEndedIsListed) {
  const J start = at("stage_agent_started", {{"stage", "release"}, {"session_id", "s1"}}, "2026-03-07T00:00:00Z");
  testing::write_task(
      tasks(), "task-quit", "Cut short",
      testing::state_value(
          "task-quit", "release",
          {{"events",
            {start, at("agent_exited", {{"stage", "release"}, {"reason", "aborted"}, {"ended_with_app", true}},
                       "2026-03-07T00:01:00Z")}}}));
  testing::write_task(
      tasks(), "task-failed", "Failed",
      testing::state_value(
          "task-failed", "release",
          {{"events",
            {start, at("agent_exited", {{"stage", "release"}, {"reason", "crashed"}}, "2026-03-07T00:01:00Z")}},
           {"stages", {{"release", {{"status", "failed"}}}}}}));
  auto by_id = listed();
  EXPECT_EQ(by_id["task-quit"].stage_run_end, records::StageRunEnd::ended_with_app);
  EXPECT_EQ(by_id["task-failed"].stage_run_end, records::StageRunEnd::failed);
  EXPECT_EQ(by_id["task-failed"].current_stage_status, StageStatus::in_progress);
  EXPECT_EQ(by_id["task-running"].stage_run_end, std::nullopt);
  const std::string text = answer_from_files();
  EXPECT_THAT(text, ::testing::HasSubstr(R"("stageRunEnd":"ended_with_app")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("stageRunEnd":"failed")"));
}

TEST_F(TaskListTest, ATaskReachedThroughALinkIsSkippedWithAWarning) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  // A task folder elsewhere, linked in as a folder and through its state.json.
  const fs::path victim = project_.path() / "victim";
  testing::write_task(victim, "task-linked", "Linked", testing::state_value("task-linked", "scope"));
  fs::create_directory_symlink(victim / "task-linked", tasks() / "task-linked");
  testing::write_task(tasks(), "task-state-link", "State link", testing::state_value("task-state-link", "scope"));
  fs::remove(tasks() / "task-state-link" / "state.json");
  fs::create_symlink(victim / "task-linked" / "state.json", tasks() / "task-state-link" / "state.json");

  auto by_id = listed();
  EXPECT_FALSE(by_id.contains("task-linked"));
  EXPECT_FALSE(by_id.contains("task-state-link"));
  EXPECT_TRUE(by_id.contains("task-parent"));
  std::vector<std::string> warned;
  for (const auto& event : capture->events()) {
    if (event.level == logging::Level::Warn && event.field("path")) warned.push_back(*event.field("path"));
  }
  std::sort(warned.begin(), warned.end());
  EXPECT_EQ(warned, (std::vector<std::string>{(tasks() / "task-linked").string(),
                                              (tasks() / "task-state-link" / "state.json").string()}));
}

TEST_F(TaskListTest, AFolderThatCannotBeReadIsWarnedOfOnceForEachStateOfItsFiles) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  testing::write_task(tasks(), "task-headless", "Headless", testing::state_value("task-headless", "scope"));
  const fs::path headless = tasks() / "task-headless" / "task.md";
  const std::string mended = testing::read_text(headless);
  const std::string broken = "# Headless\n\nNo front matter.\n";
  testing::write_text(headless, broken);
  // Warnings since the last look, as folder name -> reason.
  std::size_t seen = 0;
  auto warnings = [&] {
    std::multimap<std::string, std::string> found;
    const auto events = capture->events();
    for (std::size_t i = seen; i < events.size(); ++i) {
      if (events[i].level != logging::Level::Warn || !events[i].field("folder")) continue;
      found.emplace(fs::path(*events[i].field("folder")).filename().string(), events[i].field("reason").value_or(""));
    }
    seen = events.size();
    return found;
  };

  // The two broken folders of the fixture and this one; the empty folder is no task at all.
  auto by_id = listed();
  EXPECT_FALSE(by_id.contains("task-headless"));
  auto first = warnings();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_THAT(first.find("task-broken")->second, ::testing::HasSubstr("state.json"));
  EXPECT_THAT(first.find("task-headless")->second, ::testing::HasSubstr("frontmatter"));

  // Unchanged files: the listing is the same and says nothing again.
  EXPECT_EQ(listed().size(), by_id.size());
  EXPECT_TRUE(warnings().empty());

  // A changed file is reported again, and only that folder.
  testing::write_text(tasks() / "task-broken" / "state.json", "{\"id\":");
  listed();
  auto changed = warnings();
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed.contains("task-broken"));

  // Mended, the task is listed; broken the same way again, it is reported again.
  testing::write_text(headless, mended);
  EXPECT_TRUE(listed().contains("task-headless"));
  testing::write_text(headless, broken);
  EXPECT_FALSE(listed().contains("task-headless"));
  auto again = warnings();
  EXPECT_EQ(again.size(), 1u);
  EXPECT_TRUE(again.contains("task-headless"));
}

// Enough folders that the listing reads them on several threads: the list keeps
// the folders' order, and every warning is still given once, where the caller hears it.
TEST_F(TaskListTest, ALargeStoreKeepsFolderOrderAndWarnsOnTheCallingThread) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  std::set<std::string> broken = write_bulk_tasks();
  std::vector<std::string> order;
  for (const auto& entry : fs::directory_iterator(tasks())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name != "task-empty" && !broken.contains(name)) order.push_back(name);
  }

  const auto first = list_tasks_as(*state_, tasks(), "dev-me");
  std::vector<std::string> listed_order;
  for (const auto& summary : first) listed_order.push_back(summary.id);
  EXPECT_EQ(listed_order, order);
  std::set<std::string> warned;
  for (const auto& event : capture->events()) {
    if (event.level == logging::Level::Warn && event.field("folder")) {
      EXPECT_TRUE(warned.insert(fs::path(*event.field("folder")).filename().string()).second);
    }
  }
  EXPECT_EQ(warned, broken);

  // Read again from the files, the same answer to the byte.
  forget_cached_task_summaries(*state_);
  EXPECT_EQ(records::serialize_task_list(list_tasks_as(*state_, tasks(), "dev-me")),
            records::serialize_task_list(first));
}

// Once the files have settled, a listing is answered from what earlier ones
// kept: the store's entries and each task's summary. Its answer is the files'
// own to the byte, and so is the answer after the store changes under it.
TEST_F(TaskListTest, AListingFromWhatWasKeptIsTheFilesOwnAnswer) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  write_bulk_tasks();
  const fs::path elsewhere = project_.path() / "elsewhere";
  testing::write_task(elsewhere, "task-linked", "Linked", testing::state_value("task-linked", "scope"));
  fs::create_directory_symlink(elsewhere / "task-linked", tasks() / "task-linked");
  // The listings read as if past the stamps' trust window, without waiting it out.
  read_at_ = platform::file_clock_now_ns() + std::chrono::nanoseconds(std::chrono::milliseconds(2200)).count();

  const std::string from_files = answer_from_files();
  const auto warnings_of_a_listing = [&] {
    const std::size_t before = capture->events().size();
    const std::string listed = answer();
    const auto events = capture->events();
    std::size_t links = 0;
    for (std::size_t i = before; i < events.size(); ++i) links += events[i].field("path") ? 1 : 0;
    return std::pair(listed, links);
  };
  const auto [kept, links_warned] = warnings_of_a_listing();
  EXPECT_GT(cached_task_summaries(*state_), 250u) << "the settled tasks are kept";
  EXPECT_EQ(kept, from_files);
  EXPECT_EQ(links_warned, 1u) << "a linked task is warned of at every listing, kept or not";

  // Other hands change the store: another process links an issue in a task's
  // task.md, a task goes, one is renamed, one is added and a folder turns into a link.
  // What changed is read at the real time again, inside its trust window.
  read_at_.reset();
  const fs::path start = project_.path() / "start";
  testing::write_text(start, "go");
  auto other =
      platform::run_process({.program = support::build_bin_dir() + "/task_file_writer",
                             .args = {"task-md", (tasks() / "task-bulk-7").string(), "1", "other", start.string()},
                             .time_limit = std::chrono::milliseconds(60000)});
  ASSERT_TRUE(other && other->success()) << (other ? other->err : other.error());
  fs::remove_all(tasks() / "task-bulk-3");
  fs::rename(tasks() / "task-bulk-4", tasks() / "task-renamed");
  testing::write_task(tasks(), "task-new", "New", testing::state_value("task-new", "review"));
  fs::remove_all(tasks() / "task-bulk-5");
  fs::create_directory_symlink(elsewhere / "task-linked", tasks() / "task-bulk-5");
  const std::string changed = answer();
  EXPECT_NE(changed, kept);
  EXPECT_NE(changed.find("\"task-new\""), std::string::npos);
  EXPECT_EQ(changed.find("\"task-bulk-3\""), std::string::npos);
  EXPECT_NE(changed.find("other-0"), std::string::npos) << "the other process's change is seen";
  EXPECT_EQ(changed, answer_from_files());
}

// What one state's listings kept is never another's answer.
TEST_F(TaskListTest, EachStateKeepsItsOwnListing) {
  read_at_ = platform::file_clock_now_ns() + std::chrono::nanoseconds(std::chrono::milliseconds(2200)).count();
  const std::string first = answer();
  ASSERT_GT(cached_task_summaries(*state_), 0u);
  const auto other = state::AppState::create();
  EXPECT_EQ(cached_task_summaries(*other), 0u);
  EXPECT_EQ(records::serialize_task_list(list_tasks_as(*other, tasks(), "dev-me", *read_at_)), first);
  forget_cached_task_summaries(*other);
  EXPECT_GT(cached_task_summaries(*state_), 0u) << "forgetting is the state's own";
}

TEST_F(TaskListTest, AMissingStoreIsAnEmptyList) {
  EXPECT_TRUE(list_tasks_as(*state_, project_.path() / "nowhere", std::nullopt).empty());
  auto listed = list_tasks(*state_, project_.path() / "nowhere");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

}  // namespace
}  // namespace korvane::stage_pipeline
