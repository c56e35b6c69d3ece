// Switching projects: the same folder keeps everything running, a non-folder
// changes nothing, another folder ends every service of the old project.
#include "commands/project/switch_project.h"

#include <atomic>

#include "project_fixture.h"
#include "agents/pty/pty_session.h"
#include "git/sync/orchestrator_handle.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_writes.h"

namespace korvane::commands::project::testing {
namespace {

// Stands in for an agent's process and counts the stops asked of it. The session owns this object,
// so the counter is shared with the fixture and can be read after the session is gone. Killing
// succeeds and is not counted.
class RecordingProcess : public pty::SessionProcess {
 public:
  explicit RecordingProcess(std::shared_ptr<std::atomic<int>> stops) : stops_(std::move(stops)) {}
  void begin_stop(pty::StopKind, std::chrono::milliseconds) override { ++*stops_; }
  Result<void> kill_for_destroy(std::chrono::milliseconds) override { return {}; }

 private:
  std::shared_ptr<std::atomic<int>> stops_;
};

class SwitchProjectTest : public ProjectTest {
 protected:
  // Opens the repository, then plants by hand what a running project would have: an MCP handle
  // with its port file, a terminal session and a sync orchestrator. Each leaves a trace that the
  // tests look for after a switch. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
    auto [shutdown, ignored] = oneshot::channel<std::monostate>();
    ASSERT_TRUE(state_->store_mcp_handle({"token", 5151, std::move(shutdown)}));
    // No server runs in this test, so the file is written here with the same port and token as the
    // handle above.
    worktree::testing::write_text(repo_ / ".korvane" / ".mcp-port", "5151\ntoken");
    auto session =
        std::make_shared<pty::PtySession>("s1", "t1", "implement", std::make_unique<RecordingProcess>(stops_));
    ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
    channel_ = std::make_shared<sync::SyncRequestChannel>();
    *state_->sync_orchestrator.lock() = std::make_shared<sync::SyncOrchestratorHandle>(channel_);
    // Taken after the project is open, as the value later compared with; after a switch away, the
    // state no longer gives it.
    presence_id_ = presence::own_presence_session_id(*state_);
  }

  std::shared_ptr<std::atomic<int>> stops_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<sync::SyncRequestChannel> channel_;
  std::string presence_id_;
};

TEST_F(SwitchProjectTest, TheOpenFolderOnlyRefreshesRecentProjects) {
  auto scan = switch_project(app_, *state_, repo_.string());
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_TRUE(scan->has_korvane);
  // Zero stops and an unchanged presence id show that the services were left running, not ended
  // and started again.
  EXPECT_EQ(stops_->load(), 0);
  EXPECT_EQ(presence::own_presence_session_id(*state_), presence_id_);
  EXPECT_NE(*state_->sync_orchestrator.lock(), nullptr);
  EXPECT_TRUE(fs::exists(repo_ / ".korvane" / ".mcp-port"));
}

TEST_F(SwitchProjectTest, ANonFolderFailsAndTheOldProjectKeepsRunning) {
  const std::string missing = (root_ / "missing").string();
  auto scan = switch_project(app_, *state_, missing);
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error(), "Directory does not exist: " + missing);
  // The missing folder has to be refused before anything of the old project is ended: its root,
  // session, watcher and presence must all survive the failed call.
  EXPECT_EQ(open_root(), repo_);
  EXPECT_EQ(stops_->load(), 0);
  EXPECT_NE(*state_->watcher.lock(), nullptr);
  EXPECT_EQ(presence::own_presence_session_id(*state_), presence_id_);
}

TEST_F(SwitchProjectTest, AnotherFolderEndsTheOldProjectFirst) {
  // The target has no .korvane, and the checks below find no watcher and an empty presence id
  // after the switch. Nothing of the new project can therefore be mistaken for a leftover of the
  // old one.
  const fs::path other = plain_folder("other");
  auto scan = switch_project(app_, *state_, other.string());
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_FALSE(scan->has_korvane);
  EXPECT_EQ(open_root(), other);
  // Exactly 1: the session was asked to stop, and not a second time.
  EXPECT_EQ(stops_->load(), 1);
  EXPECT_EQ(*state_->watcher.lock(), nullptr);
  EXPECT_EQ(presence::own_presence_session_id(*state_), "");
  // The file name comes from the id saved in SetUp, since the state's own id is empty by now.
  EXPECT_FALSE(fs::exists(repo_ / ".korvane" / "sessions" / (presence_id_ + ".json")));
  EXPECT_EQ(*state_->sync_orchestrator.lock(), nullptr);
  EXPECT_FALSE(fs::exists(repo_ / ".korvane" / ".mcp-port"));
}

// A version kept for the old project would hold its whole store for a window
// that no longer shows it, and be trusted again if the project came back.
TEST_F(SwitchProjectTest, AnotherFolderLetsGoOfWhatWasReadOfTheOldProjectsMemory) {
  memory::MemoryEntriesCache& cache = memory::memory_entries_cache(*state_);
  ASSERT_TRUE(memory::memory_store_insert(nullptr, cache, repo_, "decision", {"Use pnpm", "body", 0.5f}, "t1"));
  const auto bytes = memory::read_memory_entries_bytes(repo_);
  // Two layers are checked: that the read succeeded, and that it gave bytes at all.
  ASSERT_TRUE(bytes && *bytes);
  const fs::path file = memory::entries_jsonl_path(repo_);
  // Without this hit, the null expected after the switch would prove nothing.
  ASSERT_NE(cache.with_bytes(file, **bytes), nullptr) << "the write keeps what it wrote";

  ASSERT_TRUE(switch_project(app_, *state_, plain_folder("other").string()));
  // The path and bytes are the same as in the hit above, so only the dropped entry can explain the
  // null.
  EXPECT_EQ(cache.with_bytes(file, **bytes), nullptr);
}

// Walks one folder through its cases: no .korvane, .korvane as a file, .korvane as a folder, and
// last a path that does not exist. Only the third is accepted.
TEST(ValidateRepoPath, NeedsAProjectFolderThatIsAFolder) {
  const fs::path root = fs::path(::testing::TempDir()) / "korvane-validate";
  // The folder's name is fixed, so remains of an earlier run that broke off could otherwise make
  // the first check fail.
  fs::remove_all(root);
  fs::create_directories(root);
  EXPECT_FALSE(validate_repo_path(root.string()));
  worktree::testing::write_text(root / ".korvane", "file");
  EXPECT_FALSE(validate_repo_path(root.string()));
  // The file has to go first, because a folder cannot be created under a name that a file holds.
  fs::remove(root / ".korvane");
  fs::create_directories(root / ".korvane");
  EXPECT_TRUE(validate_repo_path(root.string()));
  EXPECT_FALSE(validate_repo_path((root / ".korvane" / "x").string()));
  fs::remove_all(root);
}

}  // namespace
}  // namespace korvane::commands::project::testing
