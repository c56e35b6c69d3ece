// The phase approval core on a real repository used as the task worktree: the
// phase commit and its message, the commit identity, the approval record, the
// next phase or the end of the stage, idempotence, drift and a failed commit.
#include "pipeline/stage_pipeline/handoff/phase_approval.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/worktree_create.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using korvane::testing::read_text;
using korvane::testing::write_text;

// Approves phases of a task against a real git worktree and checks the commit, the stored events,
// the emitted payloads and whether the next agent is started. The fixture creates the worktree and
// document, while each test writes its own state.json, puts agent work in the worktree and calls
// approve. Phases are stored from zero but shown from one, so stored phase 1 is committed as
// "phase 2". A derived fixture adds unfinished work in the main checkout and checks that approvals
// leave it alone.
class PhaseApproval : public worktree::testing::GitRepoTest {
 protected:
  static constexpr std::string_view kId = "fix-login";

  void SetUp() override {
    GitRepoTest::SetUp();
    auto made = worktree::create_worktree(repo_, kId, "main", std::nullopt, {});
    ASSERT_TRUE(made) << made.error();
    wt_ = made->worktree_path;
    folder_ = repo_ / ".korvane" / "tasks" / std::string(kId);
    fs::create_directories(folder_);
    write_text(folder_ / "task.md", korvane::testing::task_document("implementation"));
    shell_ = std::make_shared<platform::HeadlessShell>();
    app_ = shell_;
  }

  // Replaces the whole state file, so events from an earlier approval in the same test are gone
  // afterwards. Without a worktree argument the stored path is the fixture's real worktree.
  void write_state(std::uint32_t phase, std::uint32_t total, std::vector<nlohmann::json> events = {},
                   std::optional<std::string> worktree = std::nullopt) {
    records::StateJson state;
    state.id = std::string(kId);
    state.status = "active";
    state.stage = "implementation";
    state.phase = phase;
    state.total_phases = total;
    state.created_at = state.updated_at = "2026-01-01T00:00:00Z";
    state.events = std::move(events);
    state.worktree_path = worktree ? *worktree : wt_.string();
    write_text(folder_ / "state.json", records::serialize_state_json(state));
  }

  records::StateJson state() { return records::deserialize_state_json(read_text(folder_ / "state.json")).value(); }
  // Reads the file anew on each call, so it sees what approve_phase saved and not a copy from
  // before.
  std::vector<nlohmann::json> events_of(std::string_view type) {
    std::vector<nlohmann::json> found;
    for (const auto& event : state().events) {
      if (event.value("type", "") == type) found.push_back(event);
    }
    return found;
  }
  std::vector<nlohmann::json> emitted(std::string_view event) {
    std::vector<nlohmann::json> payloads;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == event) payloads.push_back(nlohmann::json::parse(emit.payload_json));
    }
    return payloads;
  }

  // The callback stands for starting the next phase's agent; its string becomes the sessionId of
  // the payload.
  Result<void> approve(std::uint32_t phase, std::optional<std::vector<std::int64_t>> checked = std::nullopt) {
    return approve_phase(repo_, folder_, kId, phase, checked, app_, [this]() -> Result<std::string> {
      // Counted before the error check, so a start that fails is counted too.
      ++starts_;
      if (start_error_) return fail(*start_error_);
      return std::string("session-next");
    });
  }

  // The title key is left out, not set to an empty string, when no title is given.
  static nlohmann::json awaiting(std::uint32_t phase, std::optional<std::string> title = std::nullopt) {
    nlohmann::json event = {{"type", "phase_awaiting_approval"}, {"phase", phase}};
    if (title) event["phase_title"] = *title;
    return event;
  }

  // The agent's work in the task worktree, and git there.
  void put(const std::string& relative, const std::string& content) { write_text(wt_ / relative, content); }
  std::string in_wt(std::vector<std::string> args) { return git(wt_, std::move(args)); }

  fs::path wt_;
  fs::path folder_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  platform::AppHandlePtr app_;
  int starts_ = 0;
  std::optional<std::string> start_error_;
};

TEST_F(PhaseApproval, CommitsThePhaseAndStartsTheNextOne) {
  write_state(1, 3, {awaiting(1, "Add login form")});
  put("src/login.txt", "form\n");
  put(".korvane/tasks/t1/notes.md", "shared project folder\n");

  // The checked indices are passed out of order on purpose: the stored event below must keep 1
  // before 0.
  ASSERT_TRUE(approve(1, std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(in_wt({"log", "-1", "--format=%s"}), "feat(fix-login): phase 2 — Add login form");
  // The shared project folder is never part of a phase commit.
  EXPECT_EQ(in_wt({"show", "--name-only", "--format=", "HEAD"}), "src/login.txt");
  // An empty status shows that the note under .korvane is neither committed nor reported as a
  // leftover change.
  EXPECT_EQ(in_wt({"status", "--porcelain"}), "");
  // The note was written through the worktree path and is read here through the main checkout, so
  // both paths lead to the same project folder.
  EXPECT_EQ(read(".korvane/tasks/t1/notes.md"), "shared project folder\n");

  auto after = state();
  EXPECT_EQ(after.phase, 2u);
  auto approved = events_of("phase_approved");
  ASSERT_EQ(approved.size(), 1u);
  EXPECT_EQ(approved[0]["phase"], 1);
  EXPECT_EQ(approved[0]["phase_title"], "Add login form");
  EXPECT_EQ(approved[0]["approved_by"], "user");
  // The approval event and the state's update share one time value, and the emitted occurredAt
  // below repeats it.
  EXPECT_EQ(approved[0]["timestamp"], after.updated_at);
  EXPECT_EQ(events_of("manual_tests_checks_persisted").at(0)["checked_indices"], (nlohmann::json{1, 0}));
  EXPECT_TRUE(events_of("stage_work_complete").empty());

  EXPECT_EQ(starts_, 1);
  auto payloads = emitted("korvane:phase-approved");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], (nlohmann::json{{"taskId", "fix-login"},
                                         {"phase", 1},
                                         {"newPhase", 2},
                                         {"totalPhases", 3},
                                         {"isFinalPhase", false},
                                         {"sessionId", "session-next"},
                                         {"occurredAt", after.updated_at}}));
  EXPECT_TRUE(emitted("korvane:stage-work-complete").empty());
}

TEST_F(PhaseApproval, TheLastPhaseHandsTheStageToTheBuilder) {
  // Stored phase 2 of 3 is the last one, because 2 + 1 equals the total.
  write_state(2, 3);
  // No awaiting event supplies a title, so it has to come from the document. The heading is
  // indented and has extra spaces, which must not reach the commit subject, and its number 3
  // belongs to stored phase 2.
  write_text(folder_ / "task.md",
             korvane::testing::task_document("implementation", "## Phases\n  ### Phase 3:   Wire the API  \n"));
  put("src/api.txt", "api\n");

  ASSERT_TRUE(approve(2));
  EXPECT_EQ(in_wt({"log", "-1", "--format=%s"}), "feat(fix-login): phase 3 — Wire the API");
  auto after = state();
  // The phase index ends equal to the total, one past the last valid index, which marks the plan
  // as finished.
  EXPECT_EQ(after.phase, 3u);
  EXPECT_EQ(after.stages->at("implementation").status, records::StageStatus::awaiting_approval);
  auto complete = events_of("stage_work_complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0]["summary"], "All phases approved — implementation ready for review.");
  // Read after the approval, so the event must hold the head that includes the phase commit, not
  // the one before it.
  EXPECT_EQ(complete[0]["worktree_head"], in_wt({"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(complete[0]["worktree_status_digest"].get<std::string>().size(), 64u);
  // No checks were passed to approve, yet the event is still written, with an empty list.
  EXPECT_EQ(events_of("manual_tests_checks_persisted").at(0)["checked_indices"], nlohmann::json::array());

  // There is no next phase, so the callback is not called and the payload's sessionId is null.
  EXPECT_EQ(starts_, 0);
  auto approved = emitted("korvane:phase-approved");
  ASSERT_EQ(approved.size(), 1u);
  EXPECT_EQ(approved[0]["isFinalPhase"], true);
  EXPECT_TRUE(approved[0]["sessionId"].is_null());
  EXPECT_EQ(emitted("korvane:stage-work-complete"),
            (std::vector<nlohmann::json>{{{"taskId", "fix-login"},
                                          {"stage", "implementation"},
                                          {"summary", "All phases approved — implementation ready for review."}}}));
}

TEST_F(PhaseApproval, APhaseBeyondThePlanIsRefusedWithNothingDone) {
  struct Case {
    std::uint32_t stored_phase;
    std::uint32_t total;
    std::uint32_t asked;
    std::string refusal;
  };
  // Refusal starts when the asked index reaches the total. Index 1 with a total of 1 is reported
  // as phase 2, and index 5 with a total of 3 as phase 6. A plan without phases gets its own
  // wording.
  for (const Case& c : std::vector<Case>{
           {1, 1, 1, "Cannot approve phase 2: the task's plan has 1 phase(s)"},
           {3, 3, 5, "Cannot approve phase 6: the task's plan has 3 phase(s)"},
           {0, 0, 0, "Cannot approve phase 1: the task's plan has no phases"},
       }) {
    SCOPED_TRACE(c.refusal);
    write_state(c.stored_phase, c.total, {awaiting(c.asked, "Extra")});
    // Leaves something to commit, so an unchanged head proves the refusal and not just an empty
    // worktree. The refusal text makes the content differ between cases.
    put("src/extra.txt", "extra " + c.refusal + "\n");
    const std::string file = read_text(folder_ / "state.json");
    const std::string head = in_wt({"rev-parse", "HEAD"});
    // The shell keeps its emits across the loop, so the count is taken before each call.
    const std::size_t emits = shell_->emits().size();

    auto refused = approve(c.asked);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
    // Comparing the file's full text shows that not even updated_at was rewritten.
    EXPECT_EQ(read_text(folder_ / "state.json"), file);
    EXPECT_EQ(in_wt({"rev-parse", "HEAD"}), head) << "nothing committed";
    EXPECT_EQ(shell_->emits().size(), emits);
    EXPECT_EQ(starts_, 0);
  }
  // A phase approved before stays the idempotent success it was, plan or not.
  write_state(1, 1, {{{"type", "phase_approved"}, {"phase", 0}}});
  const std::string file = read_text(folder_ / "state.json");
  // The earlier approval is found before the plan is checked, and the unchanged file shows that it
  // was not recorded twice.
  EXPECT_TRUE(approve(0));
  EXPECT_EQ(read_text(folder_ / "state.json"), file);
}

TEST_F(PhaseApproval, WithoutATitleOrAnythingStagedTheApprovalStillStands) {
  write_state(2, 3);
  put("src/x.txt", "x\n");
  ASSERT_TRUE(approve(2));
  // With no title in an event or the document, the subject ends after the number, with no dangling
  // dash.
  EXPECT_EQ(in_wt({"log", "-1", "--format=%s"}), "feat(fix-login): phase 3");
  EXPECT_EQ(events_of("phase_approved").at(0)["phase_title"], "");

  const std::string head = in_wt({"rev-parse", "HEAD"});
  // The worktree is clean after the commit above, so this approval finds nothing to stage.
  write_state(0, 3);
  ASSERT_TRUE(approve(0));
  // No empty commit is made, though the approval itself is recorded.
  EXPECT_EQ(in_wt({"rev-parse", "HEAD"}), head);
  // The count is one and not two because write_state dropped the first approval's event.
  EXPECT_EQ(events_of("phase_approved").size(), 1u);
}

TEST_F(PhaseApproval, AWorktreeThatIsGoneRunsNoGit) {
  git({"worktree", "remove", "--force", wt_.string()});
  write_state(0, 3, {}, (root_ / "gone").string());
  // Created after the worktree is removed, so the fixture's own git call is not counted.
  worktree::testing::GitCallRecorder recorder;
  ASSERT_TRUE(approve(0));
  EXPECT_TRUE(recorder.calls().empty());
  // The phase still advances, because a missing worktree means there is nothing to commit, not
  // that the approval failed.
  EXPECT_EQ(state().phase, 1u);
}

TEST_F(PhaseApproval, ARepositoryWithoutAnAuthorCommitsAsTheBuilder) {
  // Only the address is unset, yet the commit below carries the builder's name and address as a
  // pair.
  git({"config", "--unset", "user.email"});
  write_state(0, 2);
  put("src/y.txt", "y\n");
  ASSERT_TRUE(approve(0));
  // No cached identity in this HOME: the local builder at the no-reply address.
  EXPECT_EQ(in_wt({"log", "-1", "--format=%an <%ae>"}), "Local builder <noreply@korvane.dev>");
}

TEST_F(PhaseApproval, ASecondApprovalOfThePhaseDoesNothing) {
  write_state(0, 3);
  put("src/z.txt", "z\n");
  ASSERT_TRUE(approve(0));
  const std::string file = read_text(folder_ / "state.json");
  const std::string head = in_wt({"rev-parse", "HEAD"});
  const std::size_t emits = shell_->emits().size();
  // New work after the first approval gives the second one something it could wrongly commit.
  put("src/later.txt", "later\n");

  ASSERT_TRUE(approve(0));
  EXPECT_EQ(read_text(folder_ / "state.json"), file);
  EXPECT_EQ(in_wt({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(shell_->emits().size(), emits);
  // Still one start, from the first approval; a second one would launch another agent for the same
  // phase.
  EXPECT_EQ(starts_, 1);
}

TEST_F(PhaseApproval, DriftTheImplementerMustResolveLeavesThePhaseUnapproved) {
  nlohmann::json armed = awaiting(0, "Form");
  // A head and digest stored with the awaiting event describe the worktree at the time it was
  // offered for approval. These do not match the worktree as it is now, so the approval finds
  // drift.
  armed["worktree_head"] = "0000000";
  armed["worktree_status_digest"] = std::string(64, '0');
  write_state(0, 3, {armed});
  put("src/w.txt", "w\n");
  const std::string head = in_wt({"rev-parse", "HEAD"});

  // Success here does not mean approved: drift is handled by sending the phase back, and a caller
  // has to look at the state to tell the two apart.
  ASSERT_TRUE(approve(0));
  // The changed file stays uncommitted, so the implementer still finds it as work in progress.
  EXPECT_EQ(in_wt({"rev-parse", "HEAD"}), head);
  auto after = state();
  EXPECT_EQ(after.phase, 0u);
  EXPECT_TRUE(events_of("phase_approved").empty());
  auto drift = events_of("worktree_drift_detected");
  ASSERT_EQ(drift.size(), 1u);
  EXPECT_EQ(drift[0]["phase"], 0);
  // The drift record is paired with a resume event, which puts the phase back in the implementer's
  // hands.
  EXPECT_EQ(events_of("work_resumed").size(), 1u);
  EXPECT_EQ(
      emitted("korvane:worktree-drift-recovered"),
      (std::vector<nlohmann::json>{
          {{"taskId", "fix-login"}, {"phase", 0}, {"stage", "implementation"}, {"occurredAt", after.updated_at}}}));
  EXPECT_TRUE(emitted("korvane:phase-approved").empty());
  EXPECT_EQ(starts_, 0);
}

TEST_F(PhaseApproval, AFailedCommitIsRecordedWithTheChangedPaths) {
  // Linked worktrees use the hooks of the main repository, so a hook placed here also runs for
  // commits in the task worktree.
  const fs::path hook = repo_ / ".git" / "hooks" / "pre-commit";
  write_text(hook, "#!/bin/sh\necho 'lint failed' >&2\nexit 1\n");
  // Git skips a hook that is not executable, and the commit would then succeed.
  ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
  write_state(0, 3, {awaiting(0, "Form")});
  put("src/app.txt", "changed\n");
  put("src/new file.txt", "n\n");

  auto failed = approve(0);
  ASSERT_FALSE(failed);
  // The hook's stderr is carried into the error, without its trailing newline.
  EXPECT_EQ(failed.error(), "git commit failed in worktree " + wt_.string() + ": lint failed");
  auto recorded = events_of("phase_commit_failed");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["error"], failed.error());
  EXPECT_EQ(recorded[0]["phase_title"], "Form");
  // The name with a space must arrive whole and unquoted, although git's porcelain output puts
  // quotes around such a path.
  EXPECT_EQ(recorded[0]["paths"], (nlohmann::json{"src/app.txt", "src/new file.txt"}));
  EXPECT_TRUE(events_of("phase_approved").empty());
  // A failed commit stops the approval before the phase moves, so the same phase can be approved
  // again.
  EXPECT_EQ(state().phase, 0u);
  EXPECT_EQ(starts_, 0);
}

TEST_F(PhaseApproval, AFailedNextStartIsOnlyLogged) {
  start_error_ = "All agent slots busy (2/2). Retry later.";
  write_state(0, 3);
  ASSERT_TRUE(approve(0));
  // The commit and the approval are already recorded when the start fails, so the phase stays
  // advanced.
  EXPECT_EQ(state().phase, 1u);
  // The event is still emitted, and its null sessionId tells the front end that no agent is
  // running for the next phase.
  EXPECT_TRUE(emitted("korvane:phase-approved").at(0)["sessionId"].is_null());
}

// The builder's own work in the main checkout, which no phase approval may touch.
class PhaseApprovalBesideTheBuilder : public PhaseApproval {
 protected:
  void SetUp() override {
    PhaseApproval::SetUp();
    write_state(0, 3);  // the task's own files, so that the status below lists them
    write("src/app.txt", "the builder's unfinished edit\n");
    write("src/draft.txt", "the builder's untracked draft\n");
    // The baseline is taken after the edits and the state file, so any later difference comes from
    // the approval or the test itself.
    main_head_ = rev("HEAD");
    main_status_ = git({"status", "--porcelain", "--untracked-files=all"});
  }
  // Checks head, status and contents separately, because a status line stays the same when an
  // already modified file is changed again.
  void expect_builder_untouched() {
    EXPECT_EQ(rev("HEAD"), main_head_);
    EXPECT_EQ(git({"status", "--porcelain", "--untracked-files=all"}), main_status_);
    EXPECT_EQ(read("src/app.txt"), "the builder's unfinished edit\n");
    EXPECT_EQ(read("src/draft.txt"), "the builder's untracked draft\n");
    // In this listing an "S" tag marks an entry whose changes git hides, so such a bit could make
    // the status above look unchanged.
    EXPECT_EQ(git({"ls-files", "-v", "--", ".korvane"}).find("S "), std::string::npos) << "no skip-worktree bits";
  }
  std::string main_head_;
  std::string main_status_;
};

TEST_F(PhaseApprovalBesideTheBuilder, AStoredPathNamingTheMainCheckoutCommitsOnlyInTheTasksWorktree) {
  // The stored path points at the main checkout, but the commit must land in the worktree that
  // belongs to the task. Rewriting state.json leaves its status line as it was, so the baseline
  // still holds.
  write_state(0, 3, {}, repo_.string());
  put("src/login.txt", "form\n");
  ASSERT_TRUE(approve(0));
  EXPECT_EQ(in_wt({"show", "--name-only", "--format=", "HEAD"}), "src/login.txt");
  expect_builder_untouched();
}

TEST_F(PhaseApprovalBesideTheBuilder, WithoutAWorktreeOfItsOwnTheMainCheckoutIsStillNotCommitted) {
  // With the task's worktree gone, the main checkout is the only existing directory the stored
  // path could lead to.
  git({"worktree", "remove", "--force", wt_.string()});
  write_state(0, 3, {}, repo_.string());
  ASSERT_TRUE(approve(0));
  // The approval goes through without a commit, as it does when the stored path does not exist.
  EXPECT_EQ(state().phase, 1u);
  expect_builder_untouched();
}

TEST_F(PhaseApprovalBesideTheBuilder, AWorktreeOffItsBranchIsRefusedAndNothingIsDone) {
  // The new branch starts at the same commit, so the branch name is the one thing that differs
  // from a valid worktree.
  in_wt({"checkout", "-q", "-b", "elsewhere"});
  put("src/login.txt", "form\n");
  write_state(0, 3, {awaiting(0, "Form")});
  const std::string before = read_text(folder_ / "state.json");
  const std::string wt_head = in_wt({"rev-parse", "HEAD"});
  auto refused = approve(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Worktree of task fix-login refused: HEAD is refs/heads/elsewhere, not "
            "refs/heads/feature/fix-login");
  // The branch is checked before anything is written, so unlike a failed commit this refusal
  // leaves no event in the state.
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_EQ(in_wt({"rev-parse", "HEAD"}), wt_head);
  EXPECT_EQ(starts_, 0);
  expect_builder_untouched();
}

}  // namespace
}  // namespace korvane::stage_pipeline
