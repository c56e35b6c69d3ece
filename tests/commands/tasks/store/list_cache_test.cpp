// The task list's summary cache seen through list_tasks: files too fresh to
// trust are read every time; once kept, every kind of change to a task's files
// (rewritten in place with the same size, replaced by rename as git does,
// deleted, added) shows in the very next listing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>

#include "base/codec/json_parse.h"
#include "commands/tasks/store/store_commands.h"
#include "platform/file_stamp.h"
#include "platform/headless/headless_shell.h"
#include "pipeline/stage_pipeline/task_list/task_list.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "store/task_store/task_file_cache.h"
#include "store/task_store/task_files.h"
#include "support/test_services.h"

namespace korvane::commands {
namespace {

using namespace korvane::testing;

class ListCache : public ::testing::Test {
 protected:
  // The listing reads the file system's clock as the test moves it: a stamp
  // stays too fresh to trust however long a busy machine takes, and the window
  // passes without a wait.
  void SetUp() override {
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    support::change_services(*state_, [now = now_](app_services::Services& services) {
      services.clock.files = [now] { return now->load(); };
    });
  }

  // Titles by id, as the front end receives them.
  std::map<std::string, std::string> titles() {
    auto answer = support::call_command(dispatch_store_command, shell_, "list_tasks");
    EXPECT_TRUE(answer.ok) << answer.json;
    std::map<std::string, std::string> out;
    for (const auto& task : answer.value())
      out[task["id"]] = task["title"].get<std::string>() + "/" + task["stage"].get<std::string>();
    return out;
  }
  fs::path tasks() const { return project_.path() / ".korvane/tasks"; }
  // The clock as a real one reads once the window has passed over every stamp written so far.
  void wait_past_trust_window() {
    now_->store(platform::file_clock_now_ns() + task_store::kStampTrustWindowNs + 200'000'000);
  }
  // The clock at the writes that follow, as a real one reads when they are made:
  // their stamps are as fresh as can be.
  void clock_at_the_writes() { now_->store(platform::file_clock_now_ns()); }
  static void rewrite_in_place(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = read_text(path);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;  // same inode
  }

  std::shared_ptr<std::atomic<std::int64_t>> now_ =
      std::make_shared<std::atomic<std::int64_t>>(platform::file_clock_now_ns());
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
  TempFolder project_;
};

TEST_F(ListCache, EveryChangeShowsInTheNextListing) {
  for (const char* id : {"task-a", "task-b", "task-c"})
    write_task(tasks(), id, std::string("Title ") + id, state_value(id, "scope"));
  EXPECT_EQ(titles().size(), 3u);
  EXPECT_EQ(stage_pipeline::cached_task_summaries(*state_), 0u) << "files this fresh are never trusted";

  wait_past_trust_window();
  EXPECT_EQ(titles(),
            (std::map<std::string, std::string>{
                {"task-a", "Title task-a/scope"}, {"task-b", "Title task-b/scope"}, {"task-c", "Title task-c/scope"}}));
  EXPECT_EQ(stage_pipeline::cached_task_summaries(*state_), 3u);

  clock_at_the_writes();
  rewrite_in_place(tasks() / "task-a/task.md", "Title task-a", "Tilte task-a");  // same size, same inode
  {
    auto state = state_value("task-b", "design");
    std::ofstream(tasks() / "task-b/state.json.tmp") << codec::to_pretty_json(state);
    fs::rename(tasks() / "task-b/state.json.tmp", tasks() / "task-b/state.json");  // as a checkout replaces it
  }
  fs::remove_all(tasks() / "task-c");
  write_task(tasks(), "task-d", "Title task-d", state_value("task-d", "scope"));
  EXPECT_EQ(titles(), (std::map<std::string, std::string>{{"task-a", "Tilte task-a/scope"},
                                                          {"task-b", "Title task-b/design"},
                                                          {"task-d", "Title task-d/scope"}}));
  EXPECT_EQ(stage_pipeline::cached_task_summaries(*state_), 0u) << "only untouched, settled tasks are kept";

  // An edit within the trust window of a kept file is seen as well.
  wait_past_trust_window();
  EXPECT_EQ(titles().size(), 3u);
  EXPECT_EQ(stage_pipeline::cached_task_summaries(*state_), 3u);
  clock_at_the_writes();
  rewrite_in_place(tasks() / "task-d/state.json", "\"scope\"", "\"tests\"");
  EXPECT_EQ(titles().at("task-d"), "Title task-d/tests");
  rewrite_in_place(tasks() / "task-d/state.json", "\"tests\"", "\"scope\"");
  EXPECT_EQ(titles().at("task-d"), "Title task-d/scope");

  // A task file turned unreadable leaves the list at once, cached or not.
  fs::remove(tasks() / "task-a/state.json");
  EXPECT_FALSE(titles().contains("task-a"));
}

}  // namespace
}  // namespace korvane::commands
