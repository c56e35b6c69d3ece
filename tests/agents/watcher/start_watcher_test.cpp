// start_watcher against the real application state: both watchers stored and
// replaced, the context folder under XDG_DATA_HOME, and the open-project error.
#include "agents/watcher/start_watcher.h"

#include <atomic>
#include <cstdlib>

#include "store/state/state.h"
#include "agents/watcher/project_watcher.h"
#include "watcher_fixture.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls start_watcher with a real AppState and looks at the two watcher slots it fills. SetUp
// points XDG_DATA_HOME into the temporary folder before the state is created, which keeps the
// context folder inside root_. TearDown puts the variable back before the base class deletes that
// folder. A repository path has to be set before a start can succeed.
class StartWatcherTest : public WatcherFixture {
 protected:
  void SetUp() override {
    WatcherFixture::SetUp();
    // Copied into a string because the setenv that follows may invalidate the pointer. An empty
    // optional means the variable was not set, which TearDown answers with unsetenv.
    if (const char* saved = std::getenv("XDG_DATA_HOME")) saved_ = saved;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fs::create_directories(root_ / "repo");
    state_ = state::AppState::create();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    WatcherFixture::TearDown();
  }
  std::optional<std::string> saved_;
  std::shared_ptr<state::AppState> state_;
};

TEST_F(StartWatcherTest, NeedsAnOpenProject) {
  auto started = start_watcher(loop_, *state_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No repository path set. Open a repository first.");
  EXPECT_FALSE(*state_->watcher.lock());
}

TEST_F(StartWatcherTest, StartsAndReplacesBothWatchers) {
  ASSERT_TRUE(state_->set_repo_path(root_ / "repo"));
  std::atomic<int> ingested = 0;
  WatchServices services;
  services.ingest_context_reading = [&](const platform::AppHandlePtr&, const fs::path& file) {
    // Counts this one path only; the counter is atomic because the test polls it while the
    // callback may run.
    if (file == root_ / "data/korvane/context/s.json") ++ingested;
    return context_gauge::IngestOutcome::stored;
  };
  testing::internal::CaptureStderr();
  ASSERT_TRUE(start_watcher(loop_, *state_, services));
  testing::internal::GetCapturedStderr();  // the missing .gitignore warning
  // The lock lasts for this statement only. The raw pointers are compared with null and must not
  // be followed after the second start, which replaces the watchers.
  const FileWatcher* first_project = state_->watcher.lock()->get();
  const FileWatcher* first_context = state_->context_watcher.lock()->get();
  ASSERT_NE(first_project, nullptr);
  ASSERT_NE(first_context, nullptr);
  EXPECT_TRUE(fs::is_directory(root_ / "data/korvane/context"));

  write("data/korvane/context/s.json", "{}");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ingested == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ingested.load(), 1);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(start_watcher(loop_, *state_, services));
  testing::internal::GetCapturedStderr();
  // The slot holds the FileWatcher base, and watch() is reached through the inotify type. The
  // repository is an empty folder, so its root is the single entry expected.
  auto* second_project = dynamic_cast<InotifyFileWatcher*>(state_->watcher.lock()->get());
  ASSERT_NE(second_project, nullptr);
  EXPECT_EQ(second_project->watch().watched_folders(), std::vector<fs::path>{root_ / "repo"});
  ASSERT_TRUE(state_->stop_watcher());
  EXPECT_FALSE(*state_->watcher.lock());
  EXPECT_TRUE(*state_->context_watcher.lock());  // only the project watcher stops
}

TEST_F(StartWatcherTest, AProjectWatcherThatCannotStartFailsTheCommand) {
  // Setting a path that does not exist succeeds; the failure appears only when the watcher starts.
  ASSERT_TRUE(state_->set_repo_path(root_ / "gone"));
  testing::internal::CaptureStderr();
  auto started = start_watcher(loop_, *state_);
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Failed to watch path: No such file or directory (os error 2)");
  EXPECT_NE(stderr_text.find("Warning: Failed to start filesystem watcher: Failed to watch path: "), std::string::npos);
  // The context watcher is stored and stays running even though the command as a whole reports an
  // error.
  EXPECT_TRUE(*state_->context_watcher.lock());
}

}  // namespace
}  // namespace korvane::watcher
