// The pre-launch worktree sync on real repositories with a bare origin: the
// worktree created once, forgotten when its recorded path is gone or is not
// the task's own, synced when behind its base, and a review launch refused
// and sent back to implementation on a conflict that is still owed.
#include "pipeline/launch/prelaunch_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git/worktree/hung_hook.h"
#include "launch_fixture.h"
#include "support/temp_folder.h"

namespace korvane::agent_launch::testing {
namespace {

class PrelaunchSync : public LaunchTest {
 protected:
  // The expected path is built by hand instead of asking the code under test, so a change of the
  // folder layout shows up as a failure.
  fs::path own_worktree() const { return repo_ / ".korvane-worktrees" / std::string(kTask); }

  // The state is passed by reference because the sync updates it along with the copy on disk. The
  // application is a parameter so that a test can leave it out.
  Result<fs::path> sync(records::StateJson& state, const platform::AppHandlePtr& app) {
    return sync_worktree_before_launch(repo_, kTask, folder_, state, app);
  }
};

TEST(OwnTaskWorktreePath, OnlyTheTasksOwnFolderPassesAfterNormalising) {
  const fs::path root = "/work/repo";
  struct Case {
    std::string recorded;
    bool own;
  };
  // No folder is created for these cases, so the answer must come from the path text. The third
  // case drops "." and "x/.." and ends at the task's own folder; in the seventh, three ".." steps
  // climb from task-a-1 to /work, giving /work/other. The parent folder, a relative path and an
  // empty one are refused as well.
  const std::vector<Case> cases = {
      {"/work/repo/.korvane-worktrees/task-a-1", true},
      {"/work/repo/.korvane-worktrees/task-a-1/", true},
      {"/work/repo/./.korvane-worktrees/x/../task-a-1", true},
      {"/work/repo/.korvane-worktrees/task-b-2", false},
      {"/work/repo/.korvane-worktrees", false},
      {"/work/other/.korvane-worktrees/task-a-1", false},
      {"/work/repo/.korvane-worktrees/task-a-1/../../../other", false},
      {".korvane-worktrees/task-a-1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_task_worktree_path(root, "task-a-1", c.recorded), c.own) << c.recorded;
}

TEST_F(PrelaunchSync, AFolderThatIsNotAGitWorkTreeIsUsedAsItIs) {
  support::TempFolder plain;
  records::StateJson state = task_state("implementation");
  // The copy is compared afterwards to show that nothing was recorded in the state; the task
  // folder must not appear on disk either.
  const records::StateJson before = state;
  auto folder = sync_worktree_before_launch(plain.path(), kTask, plain.path() / "task", state, app_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, plain.path());
  EXPECT_EQ(state, before);
  EXPECT_FALSE(fs::exists(plain.path() / "task"));
}

TEST_F(PrelaunchSync, AWorktreeDeletedByHandIsForgottenAndMadeAgainWithoutASync) {
  auto state = task_state("implementation");
  // This test never opens a worktree, so the recorded path points at a folder that does not exist,
  // just as after a deletion by hand.
  state.worktree_path = own_worktree().string();
  state.worktree_base_branch = "main";
  state.worktree_base_branch_override = "   ";
  write_state(state);
  auto folder = sync(state, app_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, own_worktree());
  EXPECT_EQ(git(own_worktree(), {"rev-parse", "--abbrev-ref", "HEAD"}), "feature/" + std::string(kTask));
  const auto written = disk_state();
  // The exact list matters: a worktree_synced event after the creation would mean that the fresh
  // worktree had been synced needlessly.
  EXPECT_EQ(event_types(written), (std::vector<std::string>{"worktree_stale_cleared", "worktree_created"}));
  EXPECT_EQ(written.events[0]["missing_path"], own_worktree().string());
  EXPECT_EQ(written.events[1]["base_branch"], "main");  // blank override: the configured base
  EXPECT_EQ(written.worktree_path, own_worktree().string());
  // Callers go on using the state they passed in, so it has to match what was written, events
  // included.
  EXPECT_EQ(written, state);
}

// The worktree's git runs under the limits of the launching state's services:
// with them short, a post-checkout hook that hangs ends the creation at once.
TEST_F(PrelaunchSync, TheWorktreeIsMadeWithinTheGitLimitsOfTheStatesServices) {
  const worktree::testing::HungHook hook(repo_, "post-checkout", root_);
  support::change_services(*state_, [&](app_services::Services& services) {
    // The 4000 ms limits are what the expected message reports as 4 s, so the two have to change
    // together.
    services.git_time_limits = hook.outlasted({.hook_commands = 4000ms, .plumbing = 4000ms});
  });
  auto state = task_state("implementation");
  write_state(state);
  auto folder = sync(state, app_);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error(), ::testing::HasSubstr("git worktree add timed out after 4 s (a hook of the repository "
                                                   "may hang: post-checkout)"));
  // Ending git alone would leave the hung hook running, so its whole process group must be gone.
  // The failed creation must also leave no worktree path in the state for a later launch to pick
  // up.
  EXPECT_TRUE(hook.group_gone());
  EXPECT_FALSE(state.worktree_path);
}

TEST_F(PrelaunchSync, ARecordedPathOutsideTheTasksOwnIsNeverUsed) {
  // Another git work tree on the machine, with a commit git would move.
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  git(other, {"init", "-q", "-b", "main"});
  support::write_text(other / "keep.txt", "mine\n");
  git(other, {"add", "keep.txt"});
  git(other, {"-c", "user.name=x", "-c", "user.email=x@x.invalid", "commit", "-q", "-m", "other"});
  // The head is noted before the launch so that the checks at the end can prove this repository
  // was left alone: same commit, no changed files and no added branch.
  const std::string other_head = git(other, {"rev-parse", "HEAD"});

  auto state = task_state("implementation");
  state.worktree_path = other.string();
  state.worktree_base_branch = "main";
  write_state(state);
  record_into(root_ / "agent.json");
  // This goes through the full launch instead of the sync alone, so the recorded working folder
  // shows where the agent really ran.
  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();

  EXPECT_EQ(fs::path(recorded(root_ / "agent.json")["cwd"].get<std::string>()), own_worktree());
  const auto written = disk_state();
  const auto types = event_types(written);
  // Launching adds events of its own after those of the sync, so only the first two are pinned;
  // the size check guards the indexing.
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0], "worktree_stale_cleared");
  // The folder does exist here; a path that is not the task's own is cleared with the same event
  // as one that is gone.
  EXPECT_EQ(written.events[0]["missing_path"], other.string());
  EXPECT_EQ(types[1], "worktree_created");
  EXPECT_EQ(written.worktree_path, own_worktree().string());
  EXPECT_EQ(git(other, {"rev-parse", "HEAD"}), other_head);
  EXPECT_EQ(git(other, {"status", "--porcelain"}), "");
  EXPECT_EQ(git(other, {"branch", "--list"}), "* main");
}

TEST_F(PrelaunchSync, AWorktreeBehindItsBaseIsSyncedBeforeTheAgentStarts) {
  // The worktree has to be opened before main moves on. Made after the new commit, it would
  // already contain base-news.txt and there would be nothing to sync.
  open_worktree();
  auto state = task_state("implementation");
  state.worktree_path = wt_.string();
  state.worktree_base_branch = "main";
  write_state(state);
  commit_on("main", {{"src/base-news.txt", "from base\n"}});
  git({"push", "-q", "origin", "main"});

  auto folder = sync(state, app_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, wt_);
  EXPECT_EQ(support::read_text(wt_ / "src" / "base-news.txt"), "from base\n");
  EXPECT_EQ(event_types(disk_state()), (std::vector<std::string>{"worktree_synced"}));
}

class OwedConflict : public PrelaunchSync {
 protected:
  // Both branches start from the same src/app.txt and change its second line, one to BASE and the
  // other to TASK, so git cannot merge them by itself. The base side is pushed to origin, while
  // the task side is committed on the task's branch.
  void SetUp() override {
    PrelaunchSync::SetUp();
    open_worktree();
    commit_on("main", {{"src/app.txt", "one\nBASE\nthree\n"}});
    git({"push", "-q", "origin", "main"});
    task_commit({{"src/app.txt", "one\nTASK\nthree\n"}});
  }
  // The worktree is recorded as existing and as the task's own, so the sync reaches the merge
  // instead of clearing the path and creating a new one.
  records::StateJson state_on(std::string_view stage) {
    auto state = task_state(stage);
    state.worktree_path = wt_.string();
    state.worktree_base_branch = "main";
    state.stage_approvals = records::TextMap{{"implementation", "2026-01-02T00:00:00Z"}};
    return state;
  }
};

// The launch error carries this whole text, while the looped-back event's reason stops after
// "main", before the dash. The history entry uses a third wording that names the branch.
constexpr std::string_view kRefusal =
    "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main — launch refused, task routed back to implementer.";

TEST_F(OwedConflict, AReviewLaunchIsRefusedTheTaskLoopsBackAndItsImplementerStarts) {
  write_state(state_on("review"));
  auto refused = launch("review");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kRefusal);

  const auto written = disk_state();
  // The refusal is returned to the caller, yet the move to implementation has already been saved,
  // so a failed launch here does not mean an unchanged task.
  EXPECT_EQ(written.stage, "implementation");
  ASSERT_TRUE(written.loop_back_history);
  EXPECT_EQ(written.loop_back_history->back().reason, "Sync conflict on base branch `main`");
  EXPECT_TRUE(std::holds_alternative<records::LoopBackUser>(written.loop_back_history->back().actor));
  const auto looped = emitted("korvane:looped-back");
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_EQ(looped[0]["fromStage"], "review");
  EXPECT_EQ(looped[0]["toStage"], "implementation");
  EXPECT_EQ(looped[0]["actor"], (json{{"kind", "user"}}));
  EXPECT_EQ(looped[0]["reason"], "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main");

  // The implementer runs; no review agent does.
  auto manager = state_->pty_manager.lock();
  // Only live sessions are collected, so one that has already ended cannot blur the result. The
  // exact comparison then allows a single implementer and nothing else.
  std::vector<std::string> stages;
  for (const auto& [id, session] : manager->sessions())
    if (session->state() == pty::SessionState::live) stages.push_back(session->stage());
  EXPECT_EQ(stages, (std::vector<std::string>{"implementation"}));
}

TEST_F(OwedConflict, WithoutAnApplicationTheLoopBackHappensSilently) {
  // Using release here shows that the loop back is not limited to the review stage.
  auto state = state_on("release");
  write_state(state);
  // With a null application there is nothing to send the event through, but the refusal and the
  // stage written to disk must be the same as with one.
  auto refused = sync(state, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kRefusal);
  EXPECT_EQ(disk_state().stage, "implementation");
  EXPECT_TRUE(emitted("korvane:looped-back").empty());
}

TEST_F(OwedConflict, InImplementationTheConflictIsOnlyRecordedAndTheAgentStarts) {
  write_state(state_on("implementation"));
  auto started = launch("implementation");
  ASSERT_TRUE(started) << started.error();
  const auto types = event_types(disk_state());
  // The conflict has to be the first event, which puts the sync ahead of the agent's start. The
  // task is already in implementation, so there is no earlier stage to send it to and the launch
  // goes on.
  EXPECT_EQ(types.front(), "worktree_sync_conflict");
  EXPECT_NE(std::find(types.begin(), types.end(), "stage_agent_started"), types.end());
  EXPECT_TRUE(emitted("korvane:looped-back").empty());
}

}  // namespace
}  // namespace korvane::agent_launch::testing
