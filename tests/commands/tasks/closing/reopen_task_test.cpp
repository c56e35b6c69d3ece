// reopen_task over a real repository and origin: the branch checks, the
// record it leaves, the document stage, the agent start and the refusals.
#include "commands/tasks/closing/reopen_task.h"

#include "pipeline/stage_pipeline/closing/cancel_task.h"

#include <chrono>
#include <future>

#include "commands/tasks/closing/closing_fixture.h"
#include "records/front_matter/task_document.h"
#include "store/task_store/derived_status.h"
#include "support/manual_clock.h"

namespace korvane::commands::tasks {
namespace {

using stage_pipeline::cancel_task;

namespace fs = std::filesystem;
using closing::testing::ClosingTest;
using closing::testing::kTaskId;
using closing::testing::read_text;
using closing::testing::write_text;

// The tests here start with an origin, because where the task's branch can be found decides
// whether a re-open is possible. The helpers set up that branch and read the stage back from
// task.md, which is stored apart from the stage in state.json.
class ReopenTask : public ClosingTest {
 protected:
  void SetUp() override {
    ClosingTest::SetUp();
    make_origin();
  }
  // feature/<id> on origin, and locally unless `local` is false.
  void publish_branch(bool local = true) {
    // Creates the branch without checking it out. That lets the local copy be deleted after the
    // push, leaving the branch on origin alone.
    git({"branch", branch()});
    git({"push", "-q", "origin", branch()});
    if (!local) git({"branch", "-D", branch()});
  }
  std::string stage_in_document() {
    auto parsed = records::parse_task_frontmatter(read_text(folder() / "task.md"));
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. A failed parse falls back to an empty stage, which then fails the caller's comparison
    // as well.
    EXPECT_TRUE(parsed.has_value());
    return parsed ? parsed->frontmatter.stage : "";
  }
};

TEST_F(ReopenTask, ACompletedTaskGoesBackToImplementationWithItsAgent) {
  publish_branch();
  records::StateJson task = base_state("completed", "release");
  task.completed_at = "2026-01-03T00:00:00Z";
  task.worktree_base_branch = "main";
  // A path left over from a worktree that no longer exists. The re-open has to clear it together
  // with the base branch.
  task.worktree_path = "/gone";
  write_task(task);

  auto reopened = reopen_task(app_, *state_, kTaskId, std::string("  also fix the logout  "));
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->status, "active");
  EXPECT_EQ(reopened->stage, "implementation");
  const records::StateJson after = state();
  EXPECT_FALSE(after.completed_at);
  EXPECT_FALSE(after.worktree_path);
  EXPECT_FALSE(after.worktree_base_branch);
  EXPECT_EQ(after.stages->at("implementation").status, records::StageStatus::not_started);
  const std::vector<std::string> types = event_types();
  // Guards the step back of two from end() below, which would be undefined on a shorter list.
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
            (std::vector<std::string>{"stage_looped_back", "task_reopened"}));
  // The text is stored with its outer spaces. Blank text is the exception: the next test passes
  // spaces alone and gets null.
  EXPECT_EQ(last_event("task_reopened")["instructions"], "  also fix the logout  ");
  // The event and the state share one timestamp, so the re-open is written as a single change.
  EXPECT_EQ(after.updated_at, last_event("task_reopened")["timestamp"]);
  ASSERT_TRUE(after.loop_back_history);
  EXPECT_EQ(after.loop_back_history->back().reason, "Task re-opened");
  EXPECT_EQ(after.loop_back_history->back().detail, "  also fix the logout  ");
  EXPECT_EQ(stage_in_document(), "implementation");
  // The document's stage moves while its status line keeps "completed"; the status "active" is
  // found in state.json.
  EXPECT_NE(read_text(folder() / "task.md").find("status: completed"), std::string::npos);

  // The worktree sync is handed the task as already active in implementation, so it sees the
  // re-opened state and not the archived one.
  EXPECT_EQ(launcher_->syncs, std::vector<std::string>{std::string(kTaskId) + "@active/implementation"});
  EXPECT_EQ(launcher_->start_texts(), std::vector<std::string>{std::string(kTaskId) + "/implementation"});
  const auto looped = emitted("korvane:looped-back");
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_EQ(looped[0]["fromStage"], "release");
  EXPECT_EQ(looped[0]["toStage"], "implementation");
  EXPECT_EQ(looped[0]["actor"], nlohmann::json({{"kind", "user"}}));
  EXPECT_EQ(looped[0]["reason"], "Task re-opened");
}

TEST_F(ReopenTask, ABranchOnlyOnOriginIsFetchedFirst) {
  publish_branch(false);
  ASSERT_FALSE(branch_exists(branch()));
  records::StateJson task = base_state("cancelled", "review");
  task.cancelled_at = "2026-01-03T00:00:00Z";
  write_task(task);
  auto reopened = reopen_task(app_, *state_, kTaskId, std::string("   "));
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_TRUE(branch_exists(branch()));
  const records::StateJson after = state();
  // cancelled_at survives a re-open, whereas completed_at is cleared in the test above.
  EXPECT_EQ(after.cancelled_at, "2026-01-03T00:00:00Z");
  EXPECT_TRUE(last_event("task_reopened")["instructions"].is_null());
  EXPECT_FALSE(after.loop_back_history->back().detail);
}

TEST_F(ReopenTask, AGoneBranchIsReportedForTheFollowUpOffer) {
  write_task(base_state("completed", "release"));
  const std::string before = read_text(folder() / "state.json");
  // The branch was never created or pushed, so both lookups come back empty. The error starts with
  // a fixed code that a caller can match, and neither the state nor an agent is touched.
  auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
  ASSERT_FALSE(reopened.has_value());
  EXPECT_EQ(reopened.error(), "ERR_REOPEN_BRANCH_GONE:The branch " + branch() +
                                  " exists neither on this machine nor on origin, so there is nothing to re-open. "
                                  "Use \"Create follow-up task\" to continue from the base branch.");
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  EXPECT_TRUE(launcher_->starts.empty());
}

// A cancel keeps the work on the local branch, which origin never saw: the
// re-open takes that branch, without asking origin at all.
TEST_F(ReopenTask, ACancelledTasksWorkComesBackFromTheBranchItKept) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);
  // Left uncommitted on purpose: the cancel has to commit it to the branch, or it would not be
  // there to show after the re-open.
  write_text(worktree_dir() / "phase.txt", "the phase's uncommitted file\n");
  ASSERT_TRUE(cancel_task(*state_, kTaskId, std::nullopt, std::nullopt).has_value());
  ASSERT_FALSE(origin_has_branch(branch()));
  // Origin now points to a path that does not exist, so contacting it would fail. The plan and the
  // re-open succeeding shows that the local branch is enough.
  git({"remote", "set-url", "origin", (root_ / "nowhere.git").string()});

  auto planned = reopen_task_plan(*state_, kTaskId);
  ASSERT_TRUE(planned.has_value()) << planned.error();
  EXPECT_EQ(planned->source, ReopenSource::local);
  auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->status, "active");
  // The file ends in a newline and the expected text does not, because the git helper trims its
  // output.
  EXPECT_EQ(git({"show", branch() + ":phase.txt"}), "the phase's uncommitted file");
  EXPECT_EQ(launcher_->start_texts(), std::vector<std::string>{std::string(kTaskId) + "/implementation"});
}

// A cancel while a phase waited for its approval leaves the gate armed on a
// snapshot the cancel's own commit made stale: the re-open drops it, so the
// re-opened agent's request arms it again and the builder approves what it shows.
TEST_F(ReopenTask, ACancelDuringAPhaseApprovalLeavesNoArmedGateAfterTheReopen) {
  struct Case {
    const char* name;
    nlohmann::json gate;  // the event that armed the gate
    bool dropped;
  };
  const Case cases[] = {
      {"a phase awaiting approval",
       {{"type", "phase_awaiting_approval"}, {"phase", 0}, {"phase_title", "Parser"}, {"stale_head", "abc"}},
       true},
      {"a phase holding for its manual tests", {{"type", "manual_tests"}, {"phase", 0}, {"tests", {"log in"}}}, true},
      {"the stage's work handed back",
       {{"type", "stage_work_complete"}, {"stage", "implementation"}, {"timestamp", "2026-01-02T00:00:01Z"}},
       true},
      {"a phase at work", {{"type", "work_resumed"}, {"phase", 0}, {"stage", "implementation"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // From the second case on, the branch of the previous case still exists and holds its commit;
    // add_worktree needs to start afresh.
    if (branch_exists(branch())) git({"branch", "-D", branch()});
    records::StateJson task = base_state("active", "implementation");
    task.phase = 0;
    task.total_phases = 2;
    // The gate event comes last, so at the time of the cancel it is the newest thing that happened
    // in the phase.
    task.events = {{{"type", "stage_agent_started"},
                    {"stage", "implementation"},
                    {"session_id", "s-1"},
                    {"timestamp", "2026-01-02T00:00:00Z"}},
                   c.gate};
    add_worktree(task);
    write_task(task);
    write_text(worktree_dir() / "phase.txt", "the phase's uncommitted file\n");
    ASSERT_TRUE(cancel_task(*state_, kTaskId, std::nullopt, std::nullopt).has_value());

    auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    const records::StateJson after = state();
    EXPECT_EQ(task_store::phase_status_from_events(after.events, after.phase), records::PhaseStatus::running);
    EXPECT_NE(task_store::derive_stage_status(after, "implementation", "manual"),
              records::StageStatus::awaiting_approval);
    const std::vector<std::string> types = event_types();
    // The re-opened agent's prompt is built from the newest event: the re-open stays last.
    EXPECT_EQ(types.back(), "task_reopened");
    // The sum is 1 in each case, for different reasons. A dropped gate gives 1 + 0, the event the
    // re-open adds; the phase at work gives 0 + 1, the event it began with, and a second one would
    // fail.
    EXPECT_EQ(std::count(types.begin(), types.end(), "work_resumed"),
              (c.dropped ? 1 : 0) + (c.gate["type"] == "work_resumed"));
    // Git keeps its own record of a worktree after the folder is gone, and refuses to delete a
    // branch it believes is checked out. Pruning clears that record for the next case.
    fs::remove_all(worktree_dir());
    git({"worktree", "prune"});
  }
}

// What the dialog is told before it offers a re-open; nothing is written.
TEST_F(ReopenTask, ThePlanNamesWhereTheBranchComesFrom) {
  struct Case {
    std::string name;
    bool local;
    bool on_origin;
    ReopenSource source;
  };
  const std::vector<Case> cases = {
      {"kept here", true, false, ReopenSource::local},
      {"here and on origin", true, true, ReopenSource::local},
      {"only on origin", false, true, ReopenSource::origin},
      {"nowhere", false, false, ReopenSource::gone},
  };
  records::StateJson task = base_state("cancelled", "implementation");
  write_task(task);
  const std::string before = read_text(folder() / "state.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh local branch, pushed or deleted as the case asks. The lines at
    // the end of the loop undo this, or creating the branch would fail in the next pass.
    git({"branch", branch()});
    if (c.on_origin) git({"push", "-q", "origin", branch()});
    if (!c.local) git({"branch", "-D", branch()});
    auto planned = plan_reopen(repo_, task, kTaskId, {});
    ASSERT_TRUE(planned.has_value()) << planned.error();
    // The branch is named even when it is gone, so the caller can say which one was looked for.
    EXPECT_EQ(planned->branch, branch());
    EXPECT_EQ(planned->source, c.source);
    if (c.local) git({"branch", "-D", branch()});
    if (c.on_origin) git({"push", "-q", "origin", "--delete", branch()});
  }
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  // The plan applies the same status rule, with the same message, as the re-open itself.
  auto active = plan_reopen(repo_, base_state("active", "review"), kTaskId, {});
  ASSERT_FALSE(active.has_value());
  EXPECT_EQ(active.error(), "Only archived tasks can be re-opened (task is 'active')");
}

TEST_F(ReopenTask, AnUnreachableOriginIsAFailedCheck) {
  git({"remote", "set-url", "origin", (root_ / "nowhere.git").string()});
  // With no local branch the answer depends on origin. A failed lookup must be reported as such
  // and not as a missing branch, which would suggest that the work is lost.
  write_task(base_state("archived", "release"));
  auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
  ASSERT_FALSE(reopened.has_value());
  EXPECT_TRUE(reopened.error().starts_with("Failed to check the remote branch " + branch() + ": ")) << reopened.error();
  EXPECT_NE(reopened.error().find("nowhere.git"), std::string::npos);
}

TEST_F(ReopenTask, AStalledOriginEndsTheCheckAtItsLimit) {
  stall_origin();
  records::StateJson task = base_state("archived", "release");
  write_task(task);
  const std::string before = read_text(folder() / "state.json");
  // The limit is measured on this clock, which moves when the test moves it, so a slow machine
  // cannot use up the second before the stall is reached.
  support::ManualClock limit_clock;
  // Runs on another thread because the check blocks until its limit. The future is declared after
  // the clock and the task it captures by reference; its destructor waits for the thread, so an
  // early return from a failed ASSERT leaves no dangling references.
  auto reopening = std::async(std::launch::async, [&] {
    return reopen_archived_task(repo_, folder(), kTaskId, task, std::nullopt, {}, std::chrono::seconds(1),
                                limit_clock.reader());
  });
  // The limit passes once the stall is reached, however slowly a busy machine started git and ssh.
  ASSERT_TRUE(stalled_ssh_started());
  // A zero wait just asks for the state of the future: timeout means that the check is still
  // running while the clock stands still.
  EXPECT_EQ(reopening.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the check ended before its limit passed";
  ASSERT_TRUE(limit_clock.advance_until(
      [&] { return reopening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(1)))
      << "the limit passed and the check went on";
  auto reopened = reopening.get();
  ASSERT_FALSE(reopened.has_value());
  EXPECT_EQ(reopened.error(), "Failed to check the remote branch " + branch() + ": git ls-remote timed out after 1s");
  EXPECT_EQ(read_text(folder() / "state.json"), before);
  // The stalled ssh process is ended along with the check and not left running after the error.
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
}

TEST_F(ReopenTask, OnlyTasksThatLeftThePipelineAreReopened) {
  // The branch is available, so the status alone can be the reason for the refusals below.
  publish_branch();
  for (std::string status : {"active", "paused", "awaiting_merge"}) {
    SCOPED_TRACE(status);
    write_task(base_state(status, "release"), false);
    auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
    ASSERT_FALSE(reopened.has_value());
    EXPECT_EQ(reopened.error(), "Only archived tasks can be re-opened (task is '" + status + "')");
  }
  EXPECT_TRUE(launcher_->starts.empty());
}

TEST_F(ReopenTask, AFailedWorktreeOrAgentStartOnlyWarns) {
  publish_branch();
  write_task(base_state("completed", "release"));
  // Both later steps are set to fail. The re-open still returns the active task, and the single
  // recorded start shows that the agent was tried even after the sync had failed.
  launcher_->sync_error = "worktree busy";
  launcher_->next_error = "All agent slots busy (3/3). Retry later.";
  auto reopened = reopen_task(app_, *state_, kTaskId, std::nullopt);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->status, "active");
  EXPECT_EQ(launcher_->starts.size(), 1u);
}

TEST_F(ReopenTask, ATaskWithoutDocumentIsReopenedInItsStateAlone) {
  publish_branch();
  write_task(base_state("completed", "release"));
  fs::remove(folder() / "task.md");
  records::StateJson task = state();
  ASSERT_TRUE(reopen_archived_task(repo_, folder(), kTaskId, task, std::nullopt, {}).has_value());
  EXPECT_EQ(task.status, "active");
  // The task passed in is updated in place and equals what was written to disk, and a missing
  // task.md is neither an error nor created anew.
  EXPECT_EQ(state(), task);
  EXPECT_FALSE(fs::exists(folder() / "task.md"));
}

}  // namespace
}  // namespace korvane::commands::tasks
