// The hand-off on a real repository: an approval of review that finds the task
// branch still unable to merge with its base sends the task back to
// implementation, tells the front end once and starts the implementer.
#include "pipeline/stage_pipeline/handoff/handoff_stage.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"
#include "git/worktree/git_fixture.h"
#include "support/test_services.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using korvane::testing::read_text;
using korvane::testing::write_text;

// Builds a repository whose task branch and main change the same line, then approves the review
// stage and follows the task back to implementation. SetUp creates the git history first, then the
// task files that point at the worktree, then the application state with a headless shell and a
// recording launcher. The test reads the result from the returned error, the state file, the
// emitted events and the recorded agent starts.
class HandoffOnGit : public worktree::testing::GitRepoTest {
 protected:
  static constexpr std::string_view kId = "task-login-01hx2k3m";

  void SetUp() override {
    GitRepoTest::SetUp();
    make_origin();
    worktree_ = repo_ / ".korvane-worktrees" / std::string(kId);
    // The branch must leave main before main gets its own commit below, otherwise the two
    // histories would not diverge.
    git({"worktree", "add", "-q", "-b", "feature/" + std::string(kId), worktree_.string(), "main"});
    // The first line becomes "feature" here and "mainline" on main, so git cannot merge the two
    // without help.
    write_text(worktree_ / "src/app.txt", "feature\ntwo\nthree\n");
    git(worktree_, {"commit", "-q", "-am", "feature change"});
    commit_on("main", {{"src/app.txt", "mainline\ntwo\nthree\n"}}, "main change");
    // Pushing puts the conflicting commit on origin as well, so a fetch of the base brings the
    // same conflict.
    git({"push", "-q", "origin", "main"});

    folder_ = repo_ / ".korvane" / "tasks" / std::string(kId);
    records::StateJson task;
    task.id = std::string(kId);
    task.status = "active";
    task.stage = "review";
    task.phase = 1;
    task.total_phases = 1;
    task.created_at = task.updated_at = "2026-01-01T00:00:00Z";
    task.worktree_path = worktree_.string();
    task.worktree_base_branch = "main";
    task.stages = codec::Map<records::StageState>{{"review", {records::StageStatus::awaiting_approval}}};
    // The stored conflict marks a sync as still owed when the review is approved.
    task.events = {{{"type", "worktree_sync_conflict"},
                    {"base_branch", "main"},
                    {"timestamp", "2026-01-01T00:00:00Z"},
                    {"conflict_message", "src/app.txt"}}};
    write_text(folder_ / "state.json", records::serialize_state_json(task));
    write_text(folder_ / "task.md", korvane::testing::task_document("review"));

    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    app_ = shell_;
    launcher_ = std::make_shared<korvane::testing::RecordingLauncher>();
    // The launcher records start requests, so the test can inspect them without running a real
    // agent.
    support::use_launcher(*state_, launcher_);
  }

  fs::path worktree_;
  fs::path folder_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  std::shared_ptr<korvane::testing::RecordingLauncher> launcher_;
};

TEST_F(HandoffOnGit, AnUnmergeableReviewGoesBackToImplementation) {
  // The caller asks for release, but the merge conflict overrides that target.
  auto handed = handoff_stage(app_, *state_, repo_, folder_, kId, "review", "release");
  // The call reports an error even though it has moved the task, so an error here does not mean
  // that nothing changed on disk.
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(),
            "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main — task routed back to implementer.");

  auto task = records::deserialize_state_json(read_text(folder_ / "state.json")).value();
  EXPECT_EQ(task.stage, "implementation");
  int looped = 0;
  for (const auto& emit : shell_->emits()) {
    // Other events may be emitted along the way, so the loop counts just the one under test.
    if (emit.event != "korvane:looped-back") continue;
    ++looped;
    auto payload = nlohmann::json::parse(emit.payload_json);
    EXPECT_EQ(payload["fromStage"], "review");
    EXPECT_EQ(payload["toStage"], "implementation");
    EXPECT_EQ(payload["actor"], (nlohmann::json{{"kind", "user"}}));
    // The front end and the caller get the identical text.
    EXPECT_EQ(payload["reason"], handed.error());
  }
  EXPECT_EQ(looped, 1);
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].stage, "implementation");
}

}  // namespace
}  // namespace korvane::stage_pipeline
