// Stage approval against a real task worktree: the record, the sweep of pending
// work, drift since the approval was asked for, and the sync gate of review.
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"

#include <gtest/gtest.h>

#include "approval_fixture.h"
#include "commands/tasks/stages/stage_commands/stage_commands.h"
#include "git/worktree/hung_hook.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"

namespace korvane::stage_pipeline::testing {
namespace {

using worktree::testing::write_text;

// The approval updates the caller's state as well as the file, which is why the state read back
// from disk is compared with `read` whole. The earlier scope approval is there to show that
// approving design adds to the map of approvals and leaves its other entries alone.
TEST_F(ApprovalTest, RecordsTheApprovalAndASecondOneReplacesItsTime) {
  auto state = task_state("design", false);
  state.stage_approvals = records::TextMap{{"scope", "2026-01-01T00:00:00Z"}};
  write_task(state);
  auto read = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "design", app_));
  auto first = disk_state();
  EXPECT_EQ(first, read);
  EXPECT_EQ(first.stage, "design");
  const auto& design = first.stages->at("design");
  EXPECT_EQ(design.status, records::StageStatus::approved);
  // One timestamp serves the whole approval: the stage, the map of approvals, updated_at and the
  // event all have to carry the same value.
  EXPECT_EQ(design.approved_at, first.stage_approvals->at("design"));
  EXPECT_EQ(first.stage_approvals->at("scope"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(first.updated_at, *design.approved_at);
  EXPECT_EQ(
      first.events.back(),
      nlohmann::json(
          {{"type", "stage_approved"}, {"stage", "design"}, {"timestamp", *design.approved_at}, {"actor", nullptr}}));

  // This call runs without an application and reuses the state the first call left behind. It
  // succeeds although design is already approved, and appends a second event beside the first.
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "design", nullptr));
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"stage_approved", "stage_approved"}));
}

TEST_F(ApprovalTest, RefusesAStageTheTaskIsNotIn) {
  write_task(task_state("design"));
  // The file is compared as raw text, so even a rewrite that changed nothing but updated_at would
  // fail the test.
  const std::string before = worktree::testing::read_text(folder_ / "state.json");
  auto read = disk_state();
  auto refused = approve_current_stage(repo_, folder_, read, "review", app_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Cannot approve review: task is in 'design' stage");
  EXPECT_EQ(worktree::testing::read_text(folder_ / "state.json"), before);
}

TEST_F(ApprovalTest, SweepsPendingWorkAndRecordsTheSync) {
  write_task(task_state("implementation"));
  // An untracked file gives the sweep something to commit; the base has not moved, so the sync
  // that follows finds nothing to merge. The events then come in the order sweep, sync, approval.
  write_text(wt_ / "src/new.txt", "agent output\n");
  auto read = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "implementation", app_));
  auto written = disk_state();
  EXPECT_EQ(event_types(written),
            (std::vector<std::string>{"worktree_swept", "worktree_sync_skipped", "stage_approved"}));
  // HEAD is read after the approval has finished, so this also shows that the sync put no commit
  // of its own on top of the sweep's.
  EXPECT_EQ(written.events[0]["commit"], git(wt_, {"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(written.events[0]["stage"], "implementation");
  EXPECT_EQ(git(wt_, {"log", "-1", "--format=%s"}),
            std::string("chore(") + kTaskId + "): sweep pending work on implementation approval");
  // A sync with nothing to merge is recorded as skipped, yet it still sets the time of the last
  // sync and emits the completed event, with zero merged commits.
  EXPECT_EQ(written.events[1]["reason"], "already_up_to_date");
  EXPECT_TRUE(written.worktree_last_synced_at.has_value());
  auto completed = emitted("korvane:worktree-sync-completed");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0], nlohmann::json({{"taskId", kTaskId},
                                          {"baseBranch", "main"},
                                          {"mergedCommits", 0},
                                          {"autoResolvedLockFiles", nlohmann::json::array()},
                                          {"lockResolutionStrategy", nullptr}}));
}

// The sweep's commit runs under the limits of the approving state's services:
// with them short, a pre-commit hook that hangs ends the commit, and the
// approval goes on without a sweep, long before the hook would have let go.
TEST_F(ApprovalTest, TheSweepCommitRunsWithinTheGitLimitsOfTheStatesServices) {
  using namespace std::chrono_literals;
  const worktree::testing::HungHook hook(repo_, "pre-commit", root_);
  // The limits have to be in place before the approval starts, because it reaches them through the
  // application it is given.
  support::change_services(*state_, [&](app_services::Services& services) {
    services.git_time_limits = hook.outlasted({.hook_commands = 4000ms, .plumbing = 4000ms});
  });
  write_task(task_state("implementation"));
  write_text(wt_ / "src/new.txt", "agent output\n");
  const std::string before = head();
  auto read = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "implementation", app_));
  // Two things are checked about the commit that was cut off: its hook's processes are gone, and
  // HEAD is where it was. The events below show that the sync still ran after the failed sweep.
  EXPECT_TRUE(hook.group_gone());
  EXPECT_EQ(head(), before);
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"worktree_sync_skipped", "stage_approved"}));
}

TEST_F(ApprovalTest, WorktreeWithoutBaseBranchIsSweptButNotSynced) {
  auto state = task_state("implementation");
  state.worktree_base_branch.reset();
  write_task(state);
  write_text(wt_ / "src/new.txt", "agent output\n");
  // The recorder starts after the setup, so the git calls it sees come from reading the state and
  // from the approval. Neither rev-list nor fetch among them means the sync was not started at
  // all; accordingly no skipped sync is recorded either.
  worktree::testing::GitCallRecorder recorder;
  auto read = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "implementation", app_));
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"worktree_swept", "stage_approved"}));
  EXPECT_FALSE(recorder.ran({"rev-list"}));
  EXPECT_FALSE(recorder.ran({"fetch"}));
}

TEST_F(ApprovalTest, AStoredPathNamingTheMainCheckoutNeverSweepsOrSyncsIt) {
  // The builder's unfinished work in the main checkout, a base commit to sync, and the agent's work.
  write("src/app.txt", "the builder's unfinished edit\n");
  write("src/draft.txt", "the builder's untracked draft\n");
  write(".korvane/config.yaml", "defaults:\n  base_branch: main\n# the builder's edit\n");
  // The new base commit makes the sync do a real merge, so the expected event is worktree_synced
  // and not worktree_sync_skipped.
  commit_on("main", {{"base.txt", "new on the base\n"}});
  git({"push", "-q", "origin", "main"});
  write_text(wt_ / "src/new.txt", "agent output\n");
  auto state = task_state("implementation");
  state.worktree_path = repo_.string();
  write_task(state);
  // HEAD and status are taken after all the edits above and just before the approval, so a commit,
  // a staged file or a lost draft in the main checkout shows up as a difference.
  const std::string main_head = rev("HEAD");
  const std::string main_status = git({"status", "--porcelain", "--untracked-files=all"});

  auto loaded = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, loaded, "implementation", app_));
  EXPECT_EQ(rev("HEAD"), main_head);
  EXPECT_EQ(git({"status", "--porcelain", "--untracked-files=all"}), main_status);
  EXPECT_EQ(read("src/app.txt"), "the builder's unfinished edit\n");
  EXPECT_EQ(read("src/draft.txt"), "the builder's untracked draft\n");
  EXPECT_EQ(read(".korvane/config.yaml"), "defaults:\n  base_branch: main\n# the builder's edit\n");
  // `ls-files -v` marks skip-worktree entries with an S. Such a bit on an unmodified file does not
  // show in the status compared above, so it is looked for separately.
  EXPECT_EQ(git({"ls-files", "-v", "--", ".korvane"}).find("S "), std::string::npos) << "no skip-worktree bits";
  // The sweep and the sync happened where the task's worktree is.
  EXPECT_EQ(event_types(disk_state()),
            (std::vector<std::string>{"worktree_swept", "worktree_synced", "stage_approved"}));
  EXPECT_TRUE(fs::exists(wt_ / "base.txt"));
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "");
}

TEST_F(ApprovalTest, ARefusedWorktreeIsAnErrorAndNothingIsDone) {
  write_task(task_state("implementation"));
  // Detaching keeps the same commit checked out but takes the worktree off the task's branch. That
  // alone is enough for a refusal, before the pending file is committed or any event is written.
  git(wt_, {"checkout", "-q", "--detach"});
  write_text(wt_ / "src/new.txt", "agent output\n");
  const std::string before = worktree::testing::read_text(folder_ / "state.json");
  const std::string head = git(wt_, {"rev-parse", "HEAD"});
  auto read = disk_state();
  auto refused = approve_current_stage(repo_, folder_, read, "implementation", app_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::string("Worktree of task ") + kTaskId + " refused: HEAD is detached, not on " +
                                 "refs/heads/feature/" + kTaskId);
  EXPECT_EQ(worktree::testing::read_text(folder_ / "state.json"), before);
  EXPECT_EQ(git(wt_, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "?? src/new.txt");
}

TEST_F(ApprovalTest, ChangedWorktreeSinceTheRequestHandsTheStageBack) {
  auto state = task_state("implementation");
  // The event stands for the request for approval and carries a snapshot of the worktree as it was
  // then. The snapshot has to be attached before app.txt is edited below; taken afterwards, it
  // would already contain the edit and there would be no drift to find.
  nlohmann::json armed = {{"type", "stage_work_complete"}, {"stage", "implementation"}};
  stages::attach_worktree_snapshot(armed, wt_, {});
  ASSERT_TRUE(armed.contains("worktree_status_digest"));
  state.events.push_back(armed);
  write_task(state);
  write_text(wt_ / "src/app.txt", "edited after the request\n");
  auto read = disk_state();
  auto refused = approve_current_stage(repo_, folder_, read, "implementation", app_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "ERR_WORKTREE_DRIFT_RECOVERED: stage `implementation` worktree changed since "
            "stage_work_complete was armed — agent is reconciling.");
  // This refusal does write the state: the drift and the resumed work are recorded, although the
  // stage keeps its awaiting_approval status. HEAD did not move, so the drift is described as a
  // dirty status.
  auto written = disk_state();
  EXPECT_EQ(event_types(written),
            (std::vector<std::string>{"stage_work_complete", "worktree_drift_detected", "work_resumed"}));
  EXPECT_EQ(written.events[1]["what_changed"], "dirty status");
  EXPECT_EQ(written.stages->at("implementation").status, records::StageStatus::awaiting_approval);
  auto recovered = emitted("korvane:worktree-drift-recovered");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0]["stage"], "implementation");
  EXPECT_EQ(recovered[0]["occurredAt"], written.updated_at);
  // Nothing was swept: the agent reconciles the change itself.
  EXPECT_EQ(git(wt_, {"status", "--porcelain"}), "M src/app.txt");
}

TEST_F(ApprovalTest, FastForwardSinceTheRequestIsSweptAndApproved) {
  auto state = task_state("implementation");
  nlohmann::json armed = {{"type", "stage_work_complete"}, {"stage", "implementation"}};
  stages::attach_worktree_snapshot(armed, wt_, {});
  state.events.push_back(armed);
  write_task(state);
  // The commit goes on top of the HEAD in the snapshot, so the worktree has moved forward without
  // losing what was there. That drift is recorded and resolved, and the approval goes on, unlike
  // the uncommitted edit in the test before.
  task_commit({{"src/more.txt", "more\n"}});
  auto read = disk_state();
  ASSERT_TRUE(approve_current_stage(repo_, folder_, read, "implementation", app_));
  auto written = disk_state();
  ASSERT_GE(written.events.size(), 4u);
  EXPECT_EQ(written.events[1]["type"], "worktree_drift_detected");
  EXPECT_EQ(written.events[1]["what_changed"], "HEAD");
  EXPECT_EQ(written.events[2]["type"], "worktree_drift_resolved");
  EXPECT_EQ(written.events[2]["action"], "sweep");
  EXPECT_EQ(written.events.back()["type"], "stage_approved");
}

// Base and task both change the second line of src/app.txt, to BASE and to TASK, so git cannot
// merge them by itself. The implementation approval is stored beforehand so that a test can see it
// withdrawn.
class ConflictingReview : public ApprovalTest {
 protected:
  void SetUp() override {
    ApprovalTest::SetUp();
    commit_on("main", {{"src/app.txt", "one\nBASE\nthree\n"}});
    git({"push", "-q", "origin", "main"});
    task_commit({{"src/app.txt", "one\nTASK\nthree\n"}});
    auto state = task_state("review");
    state.stage_approvals = records::TextMap{{"implementation", "2026-01-02T00:00:00Z"}};
    write_task(state);
  }
};

TEST_F(ConflictingReview, ApprovalSendsTheTaskBackToImplementation) {
  auto read = disk_state();
  auto refused = approve_current_stage(repo_, folder_, read, "review", app_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main — task routed back to "
            "implementer.");
  // The call fails, but the move back is already on disk: the stage has changed, and the approval
  // of implementation is gone, so that stage has to be approved again.
  auto written = disk_state();
  EXPECT_EQ(written.stage, "implementation");
  ASSERT_TRUE(written.loop_back_history);
  EXPECT_EQ(written.loop_back_history->back().reason, "Sync conflict on base branch `main`");
  EXPECT_FALSE(written.stage_approvals->contains("implementation"));
  auto names = event_types(written);
  // One approval leaves two conflict events and emits the conflict twice; the loop back is
  // recorded after them.
  EXPECT_EQ(std::count(names.begin(), names.end(), "worktree_sync_conflict"), 2);
  EXPECT_EQ(names.back(), "stage_looped_back");
  EXPECT_EQ(std::count(names.begin(), names.end(), "stage_approved"), 0);
  EXPECT_EQ(emitted("korvane:worktree-sync-conflict").size(), 2u);
}

TEST_F(ConflictingReview, ApproveCommandStopsAgentsAndStartsTheImplementer) {
  // A running review session is registered first, so that the command has an agent to stop. The
  // command adds its own steps to the failed approval: it stops that session, announces the loop
  // back and launches the implementer.
  auto review_session =
      std::make_shared<pty::PtySession>("s-review", kTaskId, "review", std::make_unique<support::IdleProcess>());
  ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(review_session));
  auto answer = stages::approve_stage(app_, kTaskId, "review");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("ERR_SYNC_CONFLICT: ")) << answer.error();
  EXPECT_EQ(review_session->state(), pty::SessionState::stopped);
  auto looped = emitted("korvane:looped-back");
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_EQ(looped[0]["fromStage"], "review");
  // The interface is given the complete error text as the reason, including its ERR_SYNC_CONFLICT
  // prefix.
  EXPECT_EQ(looped[0]["reason"], answer.error());
  ASSERT_EQ(launcher_->starts.size(), 1u);
  EXPECT_EQ(launcher_->starts[0].stage, "implementation");
  EXPECT_TRUE(telemetry_->of("review.approved").empty());
}

}  // namespace
}  // namespace korvane::stage_pipeline::testing
