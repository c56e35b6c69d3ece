// A task closed outside this instance ends its agents here: what the folder
// says of a task, and a collaborator's cancel pulled by real git while an
// agent of the task runs in a real terminal under the project watcher.
#include "agents/watcher/closed_elsewhere.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agents/pty/live_session.h"
#include "agents/pty/task_states.h"
#include "agents/watcher/project_watcher.h"
#include "platform/process.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;

TEST(TaskOnDisk, WhatTheFolderSaysOfATask) {
  support::TempFolder temp;
  const fs::path korvane = temp.path() / ".korvane";
  const auto task_with = [&](const std::string& id, const std::string& state_text) {
    support::write_text(korvane / "tasks" / id / "state.json", state_text);
    return id;
  };
  struct Case {
    std::string id;
    TaskOnDisk expected;
  };
  const std::vector<Case> cases = {
      {task_with("t-cancelled", R"({"id":"t-cancelled","status":"cancelled"})"), TaskOnDisk::closed},
      {task_with("t-archived", R"({"status":"archived"})"), TaskOnDisk::closed},
      // Completed tasks still run their memory consolidation.
      {task_with("t-completed", R"({"status":"completed"})"), TaskOnDisk::open},
      {task_with("t-active", R"({"status":"active"})"), TaskOnDisk::open},
      {task_with("t-no-status", R"({"id":"t-no-status"})"), TaskOnDisk::open},
      {task_with("t-torn", R"({"status":"cance)"), TaskOnDisk::unknown},
      {"t-deleted", TaskOnDisk::closed},
      {"../t-active", TaskOnDisk::unknown},
  };
  fs::create_directories(korvane / "tasks" / "t-no-state");
  fs::create_symlink(korvane / "tasks" / "t-cancelled" / "state.json", temp.path() / "planted.json");
  fs::create_directories(korvane / "tasks" / "t-linked");
  fs::create_symlink(temp.path() / "planted.json", korvane / "tasks" / "t-linked" / "state.json");
  for (const auto& [id, expected] : cases) EXPECT_EQ(task_on_disk(korvane, id), expected) << id;
  // A state that is not there yet, or a link in a record's place, closes nothing.
  EXPECT_EQ(task_on_disk(korvane, "t-no-state"), TaskOnDisk::unknown);
  EXPECT_EQ(task_on_disk(korvane, "t-linked"), TaskOnDisk::unknown);
  // The last task deleted takes the tasks folder with it; without the project folder
  // (a branch that has none) nothing is said.
  fs::remove_all(korvane / "tasks");
  EXPECT_EQ(task_on_disk(korvane, "t-deleted"), TaskOnDisk::closed);
  fs::remove_all(korvane);
  EXPECT_EQ(task_on_disk(korvane, "t-deleted"), TaskOnDisk::unknown);
}

// The project is a real repository shared through a bare remote with a
// collaborator's clone; the watcher runs over it as the open project's does.
class ClosedElsewhere : public pty::testing::LiveSessionTest {
 protected:
  void SetUp() override {
    LiveSessionTest::SetUp();
    write_state(pty::testing::task_state(records::StageStatus::in_progress));
    support::write_text(root_ / ".korvane" / "config.yaml", "defaults:\n  base_branch: main\n");
    git(root_, {"init", "-q", "-b", "main"});
    git(root_, {"add", "-A", "--", ".korvane/tasks", ".korvane/config.yaml"});
    git(root_, {"commit", "-q", "-m", "share the task"});
    git(root_, {"clone", "-q", "--bare", root_.string(), origin().string()});
    git(root_, {"remote", "add", "origin", origin().string()});
    git(root_, {"fetch", "-q", "origin"});
    git(root_, {"branch", "-q", "--set-upstream-to=origin/main"});
    git(root_.parent_path(), {"clone", "-q", origin().string(), other().string()});
    auto watching = start_fs_watcher(app_, root_, {});
    ASSERT_TRUE(watching) << watching.error();
    watcher_ = std::move(*watching);
  }
  void TearDown() override {
    if (watcher_) watcher_->stop();
    LiveSessionTest::TearDown();
    std::error_code ignored;
    fs::remove_all(origin(), ignored);
    fs::remove_all(other(), ignored);
  }

  fs::path origin() const { return root_.string() + "-origin.git"; }
  fs::path other() const { return root_.string() + "-other"; }

  void git(const fs::path& dir, std::vector<std::string> args) {
    std::vector<std::string> words = {"-c", "user.name=Other Builder", "-c", "user.email=other@korvane.invalid",
                                      "-c", "commit.gpgsign=false"};
    words.insert(words.end(), args.begin(), args.end());
    platform::ProcessCommand command{.program = "git", .args = std::move(words), .working_dir = dir};
    command.env_set = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"LC_ALL", "C"}};
    auto ran = platform::run_process(command);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << "git " << command.args[6] << ": " << ran->err;
  }

  // The collaborator changes the task on their side and pushes; this builder pulls.
  void collaborator_pushes(const std::function<void(const fs::path& task_folder)>& change, const std::string& what) {
    change(other() / ".korvane" / "tasks" / std::string(support::kTaskId));
    git(other(), {"add", "-A", "--", ".korvane"});
    git(other(), {"commit", "-q", "-m", what});
    git(other(), {"push", "-q", "origin", "main"});
    git(root_, {"pull", "-q", "--ff-only"});
  }

  std::unique_ptr<InotifyFileWatcher> watcher_;
};

TEST_F(ClosedElsewhere, APulledCancelEndsTheTasksAgentAndItsRunTerminal) {
  const auto agent = spawn("exec sleep 600");
  const auto run = spawn("exec sleep 600", std::string(pty::kRunStage));
  collaborator_pushes(
      [](const fs::path& task) {
        auto state = read_state_at(task);
        state.status = "cancelled";
        write_state_at(task, state);
      },
      "cancel the task");
  ASSERT_EQ(disk_state().status, "cancelled");
  EXPECT_TRUE(support::eventually([&] {
    return !in_manager(agent.session->session_id()) && !in_manager(run.session->session_id());
  })) << "the agents of a task cancelled elsewhere still run here";
  EXPECT_TRUE(nothing_left_of(*agent.session));
  EXPECT_TRUE(nothing_left_of(*run.session));
}

TEST_F(ClosedElsewhere, APulledDeleteEndsTheTasksAgent) {
  const auto agent = spawn("exec sleep 600");
  collaborator_pushes([](const fs::path& task) { fs::remove_all(task); }, "delete the task");
  ASSERT_FALSE(fs::exists(folder_));
  EXPECT_TRUE(support::eventually([&] { return !in_manager(agent.session->session_id()); }))
      << "the agent of a task deleted elsewhere still runs here";
  EXPECT_TRUE(nothing_left_of(*agent.session));
}

}  // namespace
}  // namespace korvane::watcher
