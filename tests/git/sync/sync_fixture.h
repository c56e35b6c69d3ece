// Two builders sharing one bare origin: the checkout under test (`repo_`, on
// main, with .korvane/ tracked) and a second clone (`peer_`) that commits and
// pushes as the other builder would; and a cycle of the sync code over `repo_`.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "records/actions/actions_json.h"
#include "records/sync/sync_outcome.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/orchestrator_loop.h"
#include "git/sync/status_cell.h"
#include "git/sync/sync_cycle.h"
#include "git/sync/sync_log_file.h"
#include "git/worktree/git_fixture.h"

namespace korvane::sync::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TwoBuildersTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    if (HasFatalFailure()) return;
    make_origin();
    git(origin_, {"symbolic-ref", "HEAD", "refs/heads/main"});
    peer_ = root_ / "peer";
    git(root_, {"clone", "-q", origin_.string(), peer_.string()});
    git(peer_, {"config", "user.name", "Other Builder"});
    git(peer_, {"config", "user.email", "other@korvane.invalid"});
    git(peer_, {"config", "commit.gpgsign", "false"});
    status_ = make_sync_status_cell(repo_ / ".korvane", std::string("main"));
  }

  // What the peer does: write files, commit them and push main.
  void peer_pushes(const std::vector<std::pair<std::string, std::string>>& files, const std::string& message) {
    for (const auto& [path, content] : files) worktree::testing::write_text(peer_ / path, content);
    git(peer_, {"add", "-A"});
    git(peer_, {"commit", "-q", "-m", message});
    git(peer_, {"push", "-q", "origin", "main"});
  }

  SyncCycle cycle() const {
    return SyncCycle{.root = repo_,
                     .project_folder = repo_ / ".korvane",
                     .base = "main",
                     .status = status_,
                     .app = nullptr,
                     .timing = {.remote_limit = std::chrono::seconds(20),
                                .lock_wait = std::chrono::seconds(5),
                                .local_limits = worktree::GitTimeLimits{}},
                     .auto_push = auto_push_};
  }

  records::SyncStatus status() {
    auto snapshot = sync_status_snapshot(*status_);
    EXPECT_TRUE(snapshot.has_value());
    return snapshot.value_or(records::SyncStatus{});
  }

  std::vector<records::SyncOutcome> sync_log() { return read_sync_log(repo_ / ".korvane"); }

  // The kinds of the sync log's entries, oldest first.
  std::vector<std::string> logged_kinds() {
    std::vector<std::string> kinds;
    for (const auto& entry : sync_log()) kinds.emplace_back(records::kSyncOutcomeKinds[entry.index()]);
    return kinds;
  }

  std::string subject(const fs::path& dir, const std::string& revision = "HEAD") {
    return git(dir, {"log", "-1", "--format=%s", revision});
  }

  // A pre-receive hook in origin that refuses every push as a protected branch does.
  void protect_origin() {
    const fs::path hook = origin_ / "hooks" / "pre-receive";
    worktree::testing::write_text(
        hook, "#!/bin/sh\necho 'error: Changes must be made through a pull request.' >&2\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all);
  }

  // A note on task t1, and an actions.json holding `notes`.
  static records::Discussion note(const std::string& id, const std::string& body, const std::string& at) {
    return records::Discussion{.id = id,
                               .task_id = "t1",
                               .artifact_path = "task.md",
                               .section_id = "s",
                               .author_id = "a",
                               .author_name = "A",
                               .body = body,
                               .status = "open",
                               .created_at = at,
                               .updated_at = at};
  }
  static std::string actions_with(const std::vector<records::Discussion>& notes) {
    records::ActionsJson actions;
    actions.discussions = notes;
    return records::serialize_actions_json(actions);
  }

  fs::path peer_;
  SyncStatusCellPtr status_;
  // "Push to main automatically" of the cycles above; on unless a test turns it off.
  std::shared_ptr<std::atomic<bool>> auto_push_ = std::make_shared<std::atomic<bool>>(true);
};

// Two builders whose checkouts run sync loops of their own; every loop a test
// started is shut down and awaited before the folders go.
class RunningLoopsTest : public TwoBuildersTest {
 protected:
  // A loop that acts only when asked: no poll and no flush timer ever fires
  // during a test, so what happens is what the test's requests caused.
  std::shared_ptr<SyncOrchestratorHandle> start(const fs::path& checkout) {
    SyncOrchestratorConfig config{
        .timing = {.remote_limit = 60s, .lock_wait = 30s, .local_limits = worktree::GitTimeLimits{}}};
    config.poll_interval = std::chrono::hours(24);
    config.artifact_commit_max_delay = std::chrono::hours(24);
    config.auto_push_enabled = std::make_shared<std::atomic<bool>>(true);
    config.commit_retry_sleep = [](std::chrono::milliseconds) {};
    auto handle = spawn_sync_orchestrator(checkout, std::string("main"), std::move(config), nullptr, {});
    handles_.push_back(handle);
    return handle;
  }

  // What "Sync now" sends, then waits until the loop has handled it.
  static void sync_now(SyncOrchestratorHandle& handle) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> handled = done->get_future();
    ASSERT_TRUE(handle.sender().send(PullRequest{"trigger_sync"}));
    ASSERT_TRUE(handle.sender().send(PushRequest{"trigger_sync"}));
    ASSERT_TRUE(handle.sender().send(Drained{done}));
    ASSERT_EQ(handled.wait_for(300s), std::future_status::ready);
  }

  static records::SyncStatus status_of(const SyncOrchestratorHandle& handle) {
    return sync_status_snapshot(*handle.status()).value_or(records::SyncStatus{});
  }

  bool origin_has(const std::string& path) { return run(origin_, {"cat-file", "-e", "main:" + path}).success(); }

  // A clone of origin for a collaborator who works with plain git, under their own name.
  fs::path clone_for_collaborator() {
    const fs::path clone = root_ / "collaborator";
    git(root_, {"clone", "-q", origin_.string(), clone.string()});
    git(clone, {"config", "user.name", "Collaborator"});
    git(clone, {"config", "user.email", "collaborator@korvane.invalid"});
    return clone;
  }

  void TearDown() override {
    for (auto& handle : handles_) {
      (void)handle->sender().send(Shutdown{});
      EXPECT_TRUE(handle->wait_ended(std::chrono::seconds(120)));
    }
    handles_.clear();
    TwoBuildersTest::TearDown();
  }

  std::vector<std::shared_ptr<SyncOrchestratorHandle>> handles_;
};

}  // namespace korvane::sync::testing
