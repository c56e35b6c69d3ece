// Decisions and discussions of agents, and the worktree sync an agent asks for,
// through the application's dispatcher on a real repository with worktrees.
#include "task_tools_fixture.h"

#include "pipeline/stage_pipeline/actions/actions_file.h"

namespace korvane::mcp::testing {
namespace {

// Calls the decision, discussion and sync tools by name and checks the text the agent gets back
// against what is left in the task's events, actions.json or the worktree. A test first stores a
// task under kTask, then goes through call or call_text, where a refusal reads as text starting
// with "error: ". The state is read afresh through state() or last_event after a call, so the
// checks see what was stored. Some sync tests also commit on main, or on both main and the feature
// branch, before they ask for a sync.
class DecisionTools : public TaskToolsTest {};

TEST_F(DecisionTools, ADecisionIsRecordedWithItsPhaseOnlyWhenOneCanBeRead) {
  write_task(base_state("active", "implementation"));  // 2 phases
  const json base{{"task_id", kTask}, {"decision", "Use SQLite"}, {"rationale", "Small"}};
  // An empty recorded covers two outcomes: the decision is logged without a phase, or the call is
  // refused and there is no event at all.
  struct Case {
    json phase;
    std::string expected;
    std::optional<int> recorded;
  };
  // A value that is no whole number, 2.5 or "two", is dropped and the decision still logged, while
  // a whole number outside 1 to 2 refuses the call. 4294967296 is 2^32, one more than 32 unsigned
  // bits can hold, and gets its own message instead of being cut down to 0.
  const std::vector<Case> cases{
      {"2", "Decision logged: Use SQLite", 2},
      {2.5, "Decision logged: Use SQLite", std::nullopt},
      {"two", "Decision logged: Use SQLite", std::nullopt},
      {0,
       "error: Invalid phase: phase numbers are 1-indexed, received 0. Pass the current 1-indexed phase or omit "
       "the parameter.",
       std::nullopt},
      {-1,
       "error: Invalid phase: phase numbers are 1-indexed and cannot be negative. Pass the current 1-indexed "
       "phase or omit the parameter.",
       std::nullopt},
      {4294967296LL, "error: Invalid phase: value out of range for a phase number.", std::nullopt},
      {3,
       "error: Invalid phase: 3 exceeds total_phases (2). Pass the current 1-indexed phase or omit the "
       "parameter.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    json arguments = base;
    arguments["phase"] = c.phase;
    // A value that is not an array does not refuse the call; an empty array is stored in its
    // place.
    arguments["alternatives_considered"] = "not an array";
    const auto before = state().events.size();
    EXPECT_EQ(call_text("korvane_log_decision", arguments), c.expected) << c.phase;
    const bool logged = c.expected.rfind("Decision logged", 0) == 0;
    ASSERT_EQ(state().events.size(), before + (logged ? 1 : 0)) << c.phase;
    // A refused row has no event of its own, so last_event could only find one from an earlier
    // row.
    if (!logged) continue;
    const json event = last_event("decision");
    EXPECT_EQ(event["alternatives_considered"], json::array());
    EXPECT_EQ(event.contains("phase"), c.recorded.has_value());
    if (c.recorded) {
      EXPECT_EQ(event["phase"], *c.recorded);
    }
  }
  // Three of the seven rows log a decision: 2, 2.5 and "two".
  const auto decisions = emitted("mcp:decision");
  ASSERT_EQ(decisions.size(), 3u);
  EXPECT_EQ(decisions[0], (json{{"alternativesConsidered", json::array()},
                                {"decision", "Use SQLite"},
                                {"phase", 2},
                                {"rationale", "Small"},
                                {"taskId", kTask}}));

  // While no phase is planned yet any positive phase is taken.
  auto unplanned = state();
  unplanned.total_phases = 0;
  write_state(unplanned);
  json arguments = base;
  arguments["phase"] = 4;
  // Elements are kept as given, so the number 7 stays a number beside the text.
  arguments["alternatives_considered"] = json::array({"Postgres", 7});
  EXPECT_EQ(call_text("korvane_log_decision", arguments), "Decision logged: Use SQLite");
  EXPECT_EQ(last_event("decision")["alternatives_considered"], json::array({"Postgres", 7}));
}

TEST_F(DecisionTools, DiscussionsAreStoredAgainstTaskMdAndRepliesGoOneLevelDeep) {
  write_task(base_state("active", "scope"));
  const json top =
      json::parse(call_text("korvane_add_discussion", {{"task_id", kTask}, {"section_id", "scope"}, {"body", "Why?"}}));
  EXPECT_EQ(top["artifactPath"], "task.md");
  EXPECT_EQ(top["authorId"], "local_agent");
  EXPECT_EQ(top["authorName"], "korvane");
  EXPECT_TRUE(top["parentId"].is_null());
  const json reply = json::parse(
      call_text("korvane_add_discussion",
                {{"task_id", kTask}, {"section_id", "scope"}, {"body", "Because."}, {"parent_id", top["id"]}}));
  EXPECT_EQ(reply["parentId"], top["id"]);
  // Taken after the two accepted entries, so the comparison at the end shows that neither refusal
  // wrote to the file.
  const std::string before = read_text(folder() / "actions.json");
  EXPECT_EQ(call_text("korvane_add_discussion",
                      {{"task_id", kTask}, {"section_id", "scope"}, {"body", "x"}, {"parent_id", reply["id"]}}),
            "error: Cannot reply to a reply. Replies must reference a top-level discussion.");
  EXPECT_EQ(call_text("korvane_add_discussion", {{"task_id", kTask}, {"section_id", ""}, {"body", "x"}}),
            "error: section_id is required");
  EXPECT_EQ(read_text(folder() / "actions.json"), before);
}

class WorktreeSyncTool : public TaskToolsTest {
 protected:
  // A task in implementation with its worktree on feature/<id>.
  void with_worktree() {
    auto task = base_state("active", "implementation");
    write_task(task);
    // add_worktree works on the task in memory after write_task has stored it, so the state has to
    // be written again to carry the worktree path.
    add_worktree(task);
    write_state(task);
  }
  fs::path worktree() const { return worktree_dir(); }
  void commit_in_worktree(const std::string& relative, const std::string& content) {
    write_text(worktree() / relative, content);
    git(worktree(), {"add", "-A"});
    git(worktree(), {"commit", "-q", "-m", "worktree change"});
  }
};

TEST_F(WorktreeSyncTool, WithoutAWorktreeThereIsNothingToSync) {
  write_task(base_state("active", "implementation"));
  const auto outcome = call("korvane_sync_worktree", {{"task_id", kTask}});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(text_of(outcome), "No worktree for this task \u2014 there is nothing to sync. Proceed with your work.");
}

TEST_F(WorktreeSyncTool, OneCommitAheadOnTheBaseIsPulled) {
  with_worktree();
  write("docs/new.txt", "new\n");
  commit_all("base moves on");
  EXPECT_EQ(call_text("korvane_sync_worktree", {{"task_id", kTask}}),
            "Synced: pulled 1 commit(s) from main into your worktree. You are up to date \u2014 continue your work.");
  EXPECT_TRUE(fs::exists(worktree() / "docs/new.txt"));
  // The second call finds no commit left to pull, so the first one really brought the branch level
  // with main.
  EXPECT_EQ(call_text("korvane_sync_worktree", {{"task_id", kTask}}),
            "Already up to date with main \u2014 nothing to pull. Continue your work.");
}

TEST_F(WorktreeSyncTool, AConflictIsASuccessfulAnswerThatTellsTheAgentToResolveIt) {
  with_worktree();
  // Both sides change the second line in different ways from the same starting commit, so git
  // cannot merge the file by itself.
  commit_in_worktree("src/app.txt", "one\nTWO from the task\nthree\n");
  write("src/app.txt", "one\nTWO from main\nthree\n");
  commit_all("base edits the same line");
  const auto outcome = call("korvane_sync_worktree", {{"task_id", kTask}});
  ASSERT_TRUE(outcome) << outcome.error();
  const std::string text = text_of(outcome);
  EXPECT_EQ(text.rfind("Sync surfaced a merge conflict against main that could not be auto-resolved: ", 0), 0u) << text;
  EXPECT_NE(text.find("You own the resolution"), std::string::npos);
  EXPECT_EQ(last_event("worktree_sync_conflict").value("type", ""), "worktree_sync_conflict");
}

TEST_F(WorktreeSyncTool, ADeletedWorktreeFolderFailsTheCall) {
  with_worktree();
  // The error quotes the stored path. Removing the folder directly leaves the state, and git's own
  // record of the worktree, still pointing at it.
  const std::string path = *state().worktree_path;
  fs::remove_all(worktree());
  EXPECT_EQ(call_text("korvane_sync_worktree", {{"task_id", kTask}}), "error: Worktree path missing on disk: " + path);
}

}  // namespace
}  // namespace korvane::mcp::testing
