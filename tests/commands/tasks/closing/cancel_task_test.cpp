// cancel_task over real task folders and a real task worktree: the reasons,
// the event keys, the refused statuses and the worktree clean-up that keeps
// the work on the task branch.
#include "pipeline/stage_pipeline/closing/cancel_task.h"

#include "commands/tasks/closing/closing_fixture.h"

namespace korvane::commands::tasks {
namespace {

using stage_pipeline::cancel_task;
using stage_pipeline::kept_work_commit_message;

namespace fs = std::filesystem;

using closing::testing::ClosingTest;
using closing::testing::kTaskId;
using closing::testing::read_text;
using closing::testing::write_text;

// Cancels tasks by calling cancel_task directly and checks what is left in state.json, in the
// analytics, in the agent sessions and in git. Each test writes a task with the fixture's helpers,
// cancels it and reads the folder again from disk. The worktree tests follow one rule: the
// worktree may go only once its changes are on the task branch. Where a worktree is used,
// add_worktree must run before write_task, because it records the path in the state that
// write_task stores.
class CancelTask : public ClosingTest {};

TEST_F(CancelTask, ReasonsShapeTheEventAndTheAnalytics) {
  struct Case {
    std::optional<std::string> reason;
    std::optional<std::string> duplicate_of;
    std::vector<std::string> event_keys;
  };
  // The expected keys are in alphabetical order because a nlohmann::json object iterates its keys
  // sorted. The last case gives a duplicate_of with a reason other than `duplicate`, and the event
  // leaves it out.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, {"actor", "previous_status", "timestamp", "type"}},
      {"duplicate", "task-other-1", {"actor", "duplicate_of", "previous_status", "reason", "timestamp", "type"}},
      {"not_needed", "task-other-1", {"actor", "previous_status", "reason", "timestamp", "type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason.value_or("<none>"));
    // Writes the state afresh for each case, with no events, so the single event checked below
    // belongs to this case.
    write_task(base_state("paused", "implementation"), false);
    auto task = cancel_task(*state_, kTaskId, c.reason, c.duplicate_of);
    ASSERT_TRUE(task.has_value()) << task.error();
    EXPECT_EQ(task->status, "cancelled");
    const records::StateJson after = state();
    EXPECT_EQ(after.status, "cancelled");
    // The cancellation, the last update and the event share one timestamp, so a reader can match
    // them.
    EXPECT_EQ(after.cancelled_at, after.updated_at);
    ASSERT_EQ(after.events.size(), 1u);
    const nlohmann::json& event = after.events[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : event.items()) keys.push_back(key);
    EXPECT_EQ(keys, c.event_keys);
    EXPECT_EQ(event["previous_status"], "paused");
    EXPECT_TRUE(event["actor"].is_null());
    EXPECT_EQ(event["timestamp"], after.cancelled_at);
    // The analytics event carries duplicate_of whenever it was given.
    const nlohmann::json tracked = telemetry_->of("task.canceled").back();
    EXPECT_EQ(tracked["task_id"], kTaskId);
    // In the `not_needed` case the analytics carry duplicate_of although the task's own event does
    // not.
    EXPECT_EQ(tracked.contains("duplicate_of"), c.duplicate_of.has_value());
    EXPECT_EQ(tracked.contains("reason"), c.reason.has_value());
  }
}

TEST_F(CancelTask, RefusalsChangeNothing) {
  struct Case {
    std::string status;
    std::optional<std::string> reason;
    std::string error;
  };
  // The first case has a status that could be cancelled, so the reason alone refuses it. The last
  // has a valid reason, so the status alone does.
  const std::vector<Case> cases = {
      {"active", "bored", "Invalid cancel reason: 'bored'. Must be one of: duplicate, not_needed, superseded, mistake"},
      {"cancelled", std::nullopt, "Task is already cancelled"},
      {"completed", std::nullopt,
       "Cannot cancel task: status is 'completed' (only active or paused tasks can be cancelled)"},
      {"awaiting_merge", "mistake",
       "Cannot cancel task: status is 'awaiting_merge' (only active or paused tasks can be cancelled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    write_task(base_state(c.status, "implementation"), false);
    add_session("agent-" + c.status, "implementation", kTaskId);
    // The whole text is compared, so a rewrite that merely touched updated_at would show as well.
    const std::string before = read_text(folder() / "state.json");
    auto task = cancel_task(*state_, kTaskId, c.reason, std::nullopt);
    ASSERT_FALSE(task.has_value());
    EXPECT_EQ(task.error(), c.error);
    EXPECT_EQ(read_text(folder() / "state.json"), before);
    // The task's agent was not stopped by a cancellation that was refused.
    EXPECT_EQ(sessions_.back()->state(), pty::SessionState::live);
    // The session must still be registered, not just alive, or the application would lose track of
    // a running agent.
    EXPECT_TRUE(state_->pty_manager.lock()->get_session(sessions_.back()->session_id()).has_value());
  }
}

TEST_F(CancelTask, SecondCancelIsRefused) {
  write_task(base_state("active", "scope"));
  ASSERT_TRUE(cancel_task(*state_, kTaskId, "mistake", std::nullopt).has_value());
  // The same arguments succeed once and fail the second time, because the first call stored the
  // cancelled status.
  auto again = cancel_task(*state_, kTaskId, "mistake", std::nullopt);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Task is already cancelled");
}

// The work a phase left uncommitted (a changed file, a new one) goes onto the
// task branch before the worktree goes, past a commit hook that would refuse
// it, and the branch stays for a re-open.
TEST_F(CancelTask, KeepsTheWorksUncommittedChangesOnTheBranchItKeeps) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);
  // One tracked file is changed and one new file added, since a commit of tracked changes alone
  // would leave the new one behind.
  write_text(worktree_dir() / "README.md", "half-done change\n");
  write_text(worktree_dir() / "src/new_file.txt", "not yet committed\n");
  write(".git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
  // Git skips a hook that is not executable, so without this the hook would refuse nothing and the
  // test would prove less.
  fs::permissions(repo_ / ".git/hooks/pre-commit", fs::perms::owner_all);

  auto cancelled = cancel_task(*state_, kTaskId, std::nullopt, std::nullopt);
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
  // The cancellation is recorded first and the removal after it, so the status does not depend on
  // the clean-up.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"task_cancelled", "worktree_removed"}));
  const nlohmann::json removed = last_event("worktree_removed");
  EXPECT_EQ(removed["reason"], "task_cancelled");
  const records::StateJson after = state();
  // Both worktree fields are cleared, so the state does not point at a folder that is gone.
  EXPECT_FALSE(after.worktree_path);
  EXPECT_FALSE(after.worktree_base_branch);
  EXPECT_FALSE(fs::exists(worktree_dir()));
  ASSERT_TRUE(branch_exists(branch()));
  EXPECT_EQ(git({"log", "-1", "--format=%s", branch()}), kept_work_commit_message(kTaskId));
  // The event names the commit that holds the kept work by its short hash, and that commit is the
  // tip of the branch.
  EXPECT_EQ(removed["kept_commit"], git({"rev-parse", "--short", branch()}));
  EXPECT_EQ(git({"show", branch() + ":README.md"}), "half-done change");
  EXPECT_EQ(git({"show", branch() + ":src/new_file.txt"}), "not yet committed");
  // A cancel leaves the document alone.
  EXPECT_NE(read_text(folder() / "task.md").find("status: active"), std::string::npos);
}

TEST_F(CancelTask, ACleanWorktreeGoesWithoutACommitAndItsBranchStays) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);
  // Taken before the cancellation: an equal tip afterwards shows that no commit was added to the
  // branch.
  const std::string tip = rev(branch());
  ASSERT_TRUE(cancel_task(*state_, kTaskId, std::nullopt, std::nullopt).has_value());
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_EQ(rev(branch()), tip);
  EXPECT_FALSE(last_event("worktree_removed").contains("kept_commit"));
}

// When the work cannot go onto the task branch (the worktree is on another
// branch), removing the worktree would lose it: the task is cancelled and the
// worktree stays, recorded as it was.
TEST_F(CancelTask, WorkThatCannotBeCommittedKeepsTheWorktree) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);
  // The worktree now stands on `elsewhere`, so a commit made in it would not land on the task
  // branch.
  git(worktree_dir(), {"checkout", "-q", "-b", "elsewhere"});
  write_text(worktree_dir() / "README.md", "only copy of this change\n");

  auto cancelled = cancel_task(*state_, kTaskId, std::nullopt, std::nullopt);
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
  EXPECT_EQ(state().status, "cancelled");
  // There is no worktree_removed event, in line with the path that stays in the state.
  EXPECT_EQ(event_types(), std::vector<std::string>{"task_cancelled"});
  EXPECT_TRUE(state().worktree_path);
  EXPECT_EQ(read_text(worktree_dir() / "README.md"), "only copy of this change\n");
}

TEST_F(CancelTask, ATaskFolderThatIsALinkIsRefusedAndItsTargetKept) {
  // A collaborator committed the task folder as a link to a folder outside the store.
  const fs::path victim = root_ / "victim";
  write_task(base_state("active", "implementation"), false);
  // The real folder moves away and a link takes its name. The task can still be read through the
  // link, so the refusal must come from noticing the link itself.
  fs::rename(folder(), victim);
  fs::create_directory_symlink(victim, folder());
  const std::string before = read_text(victim / "state.json");

  auto cancelled = cancel_task(*state_, kTaskId, std::nullopt, std::nullopt);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(),
            "Refused task " + std::string(kTaskId) + ": " + folder().string() + " is a symbolic link");
  // Nothing was written through the link, and the link was not replaced by a folder either.
  EXPECT_EQ(read_text(victim / "state.json"), before);
  EXPECT_TRUE(fs::is_symlink(folder()));
}

TEST_F(CancelTask, MissingFolderAndBadIdAreRefused) {
  // The id is well formed and SetUp removed the task folders, so this gets as far as looking for
  // the folder.
  auto missing = cancel_task(*state_, kTaskId, std::nullopt, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Task directory not found: " + std::string(kTaskId));
  // This id would lead out of the tasks folder. It is refused for its form, with a different text
  // from that of a missing folder.
  auto bad = cancel_task(*state_, "../escape", std::nullopt, std::nullopt);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "Invalid task ID: ../escape");
}

}  // namespace
}  // namespace korvane::commands::tasks
