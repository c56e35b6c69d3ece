// fix_now_integrate over a real repository with a bare origin: refusals that
// stop nothing, the base branch chosen, the conflicts named, the agent started.
#include <gtest/gtest.h>

#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_fixture.h"
#include "base/logging/log_capture.h"

namespace korvane::pull_requests::testing {
namespace {

using commands::tasks::fix_now_integrate;

// Runs fix_now_integrate on a task awaiting merge and follows the repair from the status check,
// through stopping the agents and choosing a base, to the loop back into implementation and the
// new agent's start. The instruction for that agent is read from the stage_looped_back event,
// which is where the chosen base and the conflicting files show up. Steps that fail early leave
// state.json as it was, while a failed fetch or agent start does not undo the repair.
class FixNowIntegrate : public PullRequestTest {
 protected:
  // A task awaiting its merge, with a worktree on feature/<id> pushed to origin.
  records::StateJson waiting_with_worktree() {
    records::StateJson task = waiting_task();
    add_worktree(task);
    write_task(task);
    git({"push", "-q", "origin", branch()});
    return task;
  }

  std::string loop_back_detail() { return last_event("stage_looped_back")["detail"].get<std::string>(); }
};

TEST_F(FixNowIntegrate, RefusesATaskNotAwaitingMergeAndStopsNothing) {
  write_task(base_state("active", "review"));
  auto stopped = add_session("session-impl", "implementation");
  const std::string before = read_text(folder() / "state.json");

  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "main");
  ASSERT_FALSE(fixed.has_value());
  EXPECT_EQ(fixed.error(),
            "Fix now is only available for a pull request awaiting merge (this task is 'active'). The repair may "
            "already be running.");
  // The status check comes before the stop, so the running implementer must survive the refusal.
  // The message hints that it may be doing this very repair.
  EXPECT_FALSE(*stopped);
  EXPECT_EQ(sessions_[0]->state(), pty::SessionState::live);
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(FixNowIntegrate, LoopsBackAgainstTheRecordedBaseWhenTheHostGivesNone) {
  waiting_with_worktree();
  auto stopped = add_session("session-release", "release");

  // A base of nothing but white space counts the same as no base at all. Both fall back to the
  // branch recorded on the task, here main.
  for (const std::optional<std::string>& blank : {std::optional<std::string>(" \t "), std::optional<std::string>()}) {
    // The previous pass left the task active on implementation, and a second call would be refused
    // for that status. Writing the waiting task again resets it.
    write_task(waiting_task(), false);
    // Cleared so that the comparison below sees the starts of this pass alone and would catch a
    // second one.
    launcher_->starts.clear();
    auto fixed = fix_now_integrate(app_, *state_, kTaskId, blank);
    ASSERT_TRUE(fixed.has_value()) << fixed.error();
    EXPECT_TRUE(*stopped);
    EXPECT_EQ(state().status, "active");
    EXPECT_EQ(state().stage, "implementation");
    EXPECT_EQ(loop_back_detail(), "Base advanced. Fetch origin/main, merge it into " + branch() +
                                      ", resolve any conflicts that arise, run the fast checks, commit, and re-push.");
    EXPECT_EQ(last_event("stage_looped_back")["reason"], "integrate_base");
    EXPECT_EQ(launcher_->start_texts(), (std::vector<std::string>{std::string(kTaskId) + "/implementation"}));
  }
  auto notices = emitted("korvane:looped-back");
  // One notice per pass of the loop above.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0]["taskId"], kTaskId);
  EXPECT_EQ(notices[0]["fromStage"], "release");
  EXPECT_EQ(notices[0]["toStage"], "implementation");
  EXPECT_EQ(notices[0]["actor"], nlohmann::json({{"kind", "user"}}));
  EXPECT_EQ(notices[0]["reason"], "integrate_base");
  EXPECT_TRUE(notices[0]["occurredAt"].is_string());
}

TEST_F(FixNowIntegrate, NamesTheFilesThatWillConflict) {
  waiting_with_worktree();
  commit_on(branch(), {{"src/app.txt", "one\nfeature\nthree\n"}});
  // Both branches give src/app.txt a different middle line, so that file conflicts. README.md is
  // changed here on main alone and merges cleanly, so it must not be named.
  commit_on("main", {{"src/app.txt", "one\nmain\nthree\n"}, {"README.md", "moved on\n"}});
  git({"push", "-q", "origin", "main"});
  // The tracking ref is moved back to the commit before main's new tip. The conflict can then be
  // found only if the command fetches before it compares the branches.
  git({"update-ref", "refs/remotes/origin/main", rev("main~1")});  // stale until fetched

  // The spaces around the name are trimmed, as the detail below speaks of plain origin/main.
  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "  main  ");
  ASSERT_TRUE(fixed.has_value()) << fixed.error();
  EXPECT_EQ(loop_back_detail(), "Base advanced. Fetch origin/main, merge it into " + branch() +
                                    ", resolve conflicts in src/app.txt, run the fast checks, commit, and re-push.");
}

TEST_F(FixNowIntegrate, AnUnreachableOriginStillLoopsBack) {
  waiting_with_worktree();
  // The remote now points at a path that does not exist, so the fetch fails. Conflicts cannot be
  // predicted against a fresh base, and the instruction uses its general wording in place of file
  // names.
  git({"remote", "set-url", "origin", (root_ / "gone.git").string()});

  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "main");
  ASSERT_TRUE(fixed.has_value()) << fixed.error();
  EXPECT_NE(loop_back_detail().find("resolve any conflicts that arise"), std::string::npos);
  EXPECT_EQ(state().stage, "implementation");
}

TEST_F(FixNowIntegrate, WithoutAnyBaseFailsAfterStoppingAndChangesNothing) {
  records::StateJson task = waiting_task();
  // With no recorded base and a blank argument, both sources for the base branch are empty.
  task.worktree_base_branch.reset();
  write_task(task);
  auto stopped = add_session("session-release", "release");
  const std::string before = read_text(folder() / "state.json");

  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "   ");
  ASSERT_FALSE(fixed.has_value());
  EXPECT_EQ(fixed.error(),
            "Cannot repair this pull request: its base branch is unknown (GitHub did not report one and the task has "
            "no recorded base branch). Send it back to implementation instead.");
  // The base is looked up after the agents are stopped, so this refusal has already ended the
  // release session, unlike the refusal for a wrong status. The stored task is still unchanged and
  // awaiting its merge.
  EXPECT_TRUE(*stopped);
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  EXPECT_TRUE(emitted("korvane:looped-back").empty());
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(FixNowIntegrate, RefusesABaseThatWouldBeAGitOption) {
  waiting_with_worktree();
  const std::string before = read_text(folder() / "state.json");
  // Git would read a name with leading dashes as an option and not as a branch. It has to be
  // refused before the task's state is written.
  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "--output=/tmp/x");
  ASSERT_FALSE(fixed.has_value());
  EXPECT_EQ(read_text(folder() / "state.json"), before);
}

TEST_F(FixNowIntegrate, AFailedAgentStartIsLoggedAndTheRepairStands) {
  waiting_with_worktree();
  launcher_->next_error = "All agent slots busy (3/3). Retry later.";
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  // The capture has to be in place before the call, because it holds what is logged while it is
  // installed on this thread.
  logging::ScopedThreadPipeline scoped(pipeline);

  auto fixed = fix_now_integrate(app_, *state_, kTaskId, "main");
  ASSERT_TRUE(fixed.has_value()) << fixed.error();
  // The loop back stands although no agent could be started. This differs from
  // handoff_to_next_stage, which puts the task back on its earlier stage when the start fails.
  EXPECT_EQ(state().stage, "implementation");
  EXPECT_EQ(emitted("korvane:looped-back").size(), 1u);
  int warnings = 0;
  for (const auto& event : capture->events()) {
    // Other log events may occur during the call, so they are skipped, and the count then shows
    // that the warning was logged exactly once.
    if (event.message != "[fix_now_integrate] failed to auto-start implementer session") continue;
    ++warnings;
    EXPECT_EQ(event.level, logging::Level::Warn);
    EXPECT_EQ(event.field("error"), "All agent slots busy (3/3). Retry later.");
  }
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace korvane::pull_requests::testing
