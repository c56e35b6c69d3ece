// remove_korvane_dir: the typed name, the live-session refusal, the watcher,
// deletion that never follows links, and forgetting the open project.
#include <gtest/gtest.h>

#include <atomic>

#include "config_command_fixture.h"
#include "agents/pty/pty_session.h"
#include "store/state/poison_lock.h"
#include "store/state/file_watcher.h"
#include "support/recording_session.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using testing::ConfigCommandTest;
using testing::read_text;
using testing::write_text;

using support::IdleProcess;

class CountingWatcher : public watcher::FileWatcher {
 public:
  explicit CountingWatcher(std::shared_ptr<std::atomic<int>> stops) : stops_(std::move(stops)) {}
  void stop() override { ++*stops_; }

 private:
  std::shared_ptr<std::atomic<int>> stops_;
};

class RemoveKorvaneDirTest : public ConfigCommandTest {
 protected:
  void SetUp() override {
    ConfigCommandTest::SetUp();
    open_project();
    write_text(korvane_ / "tasks/t1/state.json", "{}");
    ASSERT_TRUE(state_->set_watcher(std::make_unique<CountingWatcher>(watcher_stops_)).has_value());
  }

  std::string remove(const std::string& name) {
    const auto reply = call("remove_korvane_dir", R"({"confirmName":")" + name + R"("})");
    return (reply.ok ? "ok " : "error ") + reply.json;
  }

  std::shared_ptr<std::atomic<int>> watcher_stops_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(RemoveKorvaneDirTest, RefusesANameThatIsNotExactlyTheProjectName) {
  write_text(korvane_ / "config.yaml", "korvane:\n  version: '1.0'\n  repo:\n    name: Shop App\n");
  for (const char* wrong : {"shop app", "Shop App ", "shop"}) {
    EXPECT_EQ(remove(wrong), R"(error "Confirmation name does not match. Expected \"Shop App\"")") << wrong;
  }
  EXPECT_TRUE(fs::exists(korvane_ / "tasks/t1/state.json"));
  EXPECT_EQ(*watcher_stops_, 0);

  write_text(korvane_ / "config.yaml", "korvane:\n  version: '1.0'\n");
  EXPECT_EQ(remove("Shop App"), R"(error "Confirmation name does not match. Expected \"shop\"")");
}

TEST_F(RemoveKorvaneDirTest, RefusesWhileATerminalSessionIsLive) {
  {
    auto manager = state_->pty_manager.lock();
    ASSERT_TRUE(manager
                    ->insert_session_with_limit(std::make_shared<pty::PtySession>("s1", "t1", "implementation",
                                                                                  std::make_unique<IdleProcess>()))
                    .has_value());
  }
  EXPECT_EQ(remove("shop"), R"(error "Cannot remove .korvane/ while PTY sessions are active. Stop all agents first.")");
  EXPECT_TRUE(fs::exists(korvane_ / "tasks/t1/state.json"));
  EXPECT_EQ(*watcher_stops_, 0);
  EXPECT_TRUE(state_->current_repo_path().has_value());
}

TEST_F(RemoveKorvaneDirTest, APoisonedTerminalManagerIsReported) {
  korvane::testing::poison_lock(state_->pty_manager);
  EXPECT_TRUE(remove("shop").starts_with(R"(error "Failed to lock PTY manager: )")) << remove("shop");
  EXPECT_TRUE(fs::exists(korvane_));
}

TEST_F(RemoveKorvaneDirTest, DeletesTheFolderWithoutFollowingLinksAndClosesTheProject) {
  const fs::path shared = temp_ / "shared-notes";
  write_text(shared / "keep.md", "mine");
  fs::create_directory_symlink(shared, korvane_ / "notes");
  fs::create_symlink(shared / "keep.md", korvane_ / "tasks/t1/keep-link.md");

  EXPECT_EQ(remove("shop"), "ok null");
  EXPECT_FALSE(fs::exists(fs::symlink_status(korvane_)));
  EXPECT_EQ(read_text(shared / "keep.md"), "mine");
  EXPECT_EQ(*watcher_stops_, 1);
  EXPECT_EQ(state_->current_repo_path().error(), "No repository path set. Open a repository first.");
  EXPECT_TRUE(fs::exists(root_));
}

TEST_F(RemoveKorvaneDirTest, TheProjectsServicesStopBeforeTheFolderGoes) {
  auto channel = std::make_shared<sync::SyncRequestChannel>();
  *state_->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(channel);
  write_text(korvane_ / ".mcp-port", "4100\nsecret");
  EXPECT_EQ(remove("shop"), "ok null");
  EXPECT_FALSE(*state_->sync_orchestrator.lock()) << "a running orchestrator would commit the deletion";
  auto sent = channel->try_receive();
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(std::holds_alternative<sync::Shutdown>(*sent));
  EXPECT_EQ(*watcher_stops_, 1);
}

TEST_F(RemoveKorvaneDirTest, AMissingFolderFailsAfterTheWatcherStopped) {
  fs::remove_all(korvane_);
  EXPECT_EQ(remove("shop"), R"x(error "Failed to remove .korvane/: No such file or directory (os error 2)")x");
  EXPECT_EQ(*watcher_stops_, 1);
}

TEST_F(RemoveKorvaneDirTest, TheNameArgumentIsRequired) {
  const auto reply = call("remove_korvane_dir", "{}");
  EXPECT_EQ(reply.json, R"("invalid args `confirmName` for command `remove_korvane_dir`: )"
                        R"(command remove_korvane_dir missing required key confirmName")");
  EXPECT_TRUE(fs::exists(korvane_));
}

}  // namespace
}  // namespace korvane::commands
