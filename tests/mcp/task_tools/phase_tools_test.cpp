// Test results and phase completion through the application's dispatcher: the
// final-phase and repetition answers, the test-results gate, the sync gate on
// a real conflicting worktree, and the paste of its refusal into the agent.
#include "task_tools_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Reports test results and completes phases on a stored task, and checks which rule gives the
// answer. Before the final phase, a completion needs the newest report stamped with the stored
// phase to show passing tests and no failing ones, and no merge conflict with main. implementing()
// stores the task and has to come first; report() or an event pushed into the state supplies the
// results, and complete() then asks for the completion. PhaseSyncGate builds on these helpers and
// adds a worktree with a real conflict.
class PhaseTools : public TaskToolsTest {
 protected:
  // A task in implementation at `phase` of `total`, in `mode`.
  void implementing(std::uint32_t phase, std::uint32_t total, std::string_view mode = "null") {
    auto task = base_state("active", "implementation");
    task.phase = phase;
    task.total_phases = total;
    write_task_with("implementation", "# Fix the login\n", mode);
    // The stamp is read from what write_task_with stored, so it has to be copied before
    // write_state replaces that state.
    task.updated_at = state().updated_at;
    write_state(task);
  }
  std::string report(int passed, int failed) {
    return call_text("korvane_report_test_results", {{"task_id", kTask}, {"passed", passed}, {"failed", failed}});
  }
  // phase is JSON so that a test can pass a number or a text such as "2". Null artifacts leave the
  // argument out of the call altogether.
  std::string complete(json phase, json artifacts = nullptr) {
    json arguments{{"task_id", kTask}, {"phase", std::move(phase)}, {"summary", "Login fixed"}};
    if (!artifacts.is_null()) arguments["artifacts_created"] = std::move(artifacts);
    return call_text("korvane_phase_complete", arguments);
  }
  std::size_t completions() const {
    std::size_t count = 0;
    for (const auto& event : state().events) count += event.value("type", "") == "phase_completed";
    return count;
  }
};

TEST_F(PhaseTools, TestResultsAreStampedWithTheStoredPhase) {
  implementing(1, 3);
  EXPECT_EQ(call_text("korvane_report_test_results", {{"task_id", kTask}, {"passed", " 7 "}}),
            "error: Missing or invalid integer argument: failed");
  // Numbers given as text are read, spaces included, and the total is 7 + 1 + 2 = 10. A details
  // value that is not text becomes an empty one.
  EXPECT_EQ(call_text("korvane_report_test_results",
                      {{"task_id", kTask}, {"passed", " 7 "}, {"failed", 1}, {"skipped", "2"}, {"details", 5}}),
            "Test results: 7/10 passed, 1 failed, 2 skipped");
  const json event = last_event("test_results");
  EXPECT_EQ(event, (json{{"details", ""},
                         {"failed", 1},
                         {"passed", 7},
                         {"phase", 1},
                         {"skipped", 2},
                         {"timestamp", state().updated_at},
                         {"type", "test_results"}}));
  EXPECT_EQ(emitted("mcp:test-results").back(),
            (json{{"details", ""}, {"failed", 1}, {"passed", 7}, {"skipped", 2}, {"taskId", kTask}}));
  // The total wraps around instead of overflowing.
  EXPECT_EQ(call_text("korvane_report_test_results", {{"task_id", kTask}, {"passed", INT64_MAX}, {"failed", 1}}),
            "Test results: 9223372036854775807/-9223372036854775808 passed, 1 failed, 0 skipped");
}

TEST_F(PhaseTools, TheFinalPhaseIsAnsweredAndAPhasePastTheEndRefused) {
  implementing(3, 3);
  // No results were reported here, yet the answer is not about them: the final phase is looked at
  // before the results gate. Naming the stored phase gets a plain answer, another number an error.
  EXPECT_EQ(complete(3),
            "Phase 3 already completed. Final phase \u2014 call korvane_request_review to advance the task.");
  EXPECT_EQ(complete("2"), "error: Task is already at the final phase (3/3)");
  auto past_the_end = state();
  past_the_end.phase = 4;
  write_state(past_the_end);
  // Phase 4 matches the stored one but lies past the total of 3, so it is refused and not answered
  // as completed.
  EXPECT_EQ(complete(4), "error: Task is already at the final phase (4/3)");
  EXPECT_EQ(completions(), 0u);
}

TEST_F(PhaseTools, OnlyTheNewestReportOfThePhaseInProgressOpensTheGate) {
  implementing(1, 3);
  struct Case {
    json event;  // appended before the call; null appends nothing
    std::string expected;
  };
  const std::string none =
      "error: Phase cannot complete: no test results found for the current phase. Run the project check suite, "
      "call korvane_report_test_results, then retry korvane_phase_complete.";
  const std::string no_pass =
      "error: Phase cannot complete: no passing tests reported (passed == 0). Run the check suite, call "
      "korvane_report_test_results, then retry korvane_phase_complete.";
  // The rows build on each other, as each event stays in the state and becomes the newest report.
  // Nine passes stamped phase 0 do not count while the task is in phase 1, a missing passed counts
  // as 0, and the last row's 5 and 0 outweigh the 5 and 2 before it.
  const std::vector<Case> cases{
      {nullptr, none},
      {{{"type", "test_results"}, {"phase", 0}, {"passed", 9}, {"failed", 0}}, none},
      {{{"type", "test_results"}, {"phase", 1}, {"passed", 0}, {"failed", 0}}, no_pass},
      {{{"type", "test_results"}, {"phase", 1}, {"failed", 0}}, no_pass},
      {{{"type", "test_results"}, {"phase", 1}, {"passed", 5}, {"failed", 2}},
       "error: Phase cannot complete: 2 test(s) still failing. Fix the failures, re-run checks, call "
       "korvane_report_test_results with updated results, then retry korvane_phase_complete."},
      {{{"type", "test_results"}, {"phase", 1}, {"passed", 5}, {"failed", 0}}, "Phase 2 completed: Login fixed"},
  };
  for (const auto& c : cases) {
    if (!c.event.is_null()) {
      auto task = state();
      task.events.push_back(c.event);
      write_state(task);
    }
    EXPECT_EQ(complete(2, json::object()), c.expected) << c.event;
  }
  // Builder-in-the-loop: the phase stays, and a retry records nothing more.
  EXPECT_EQ(state().phase, 1u);
  // The event carries the stored phase 1, although the call named 2 and the answer repeats 2. The
  // object passed as artifacts is stored as an empty array.
  EXPECT_EQ(last_event("phase_completed"), (json{{"artifacts_created", json::array()},
                                                 {"phase", 1},
                                                 {"summary", "Login fixed"},
                                                 {"timestamp", state().updated_at},
                                                 {"type", "phase_completed"}}));
  // The number in the call does not matter for a retry: the stored phase is still 1 and already
  // has its completion, so even 9 records nothing.
  EXPECT_EQ(complete(9),
            "Phase 9 already completed (idempotent retry \u2014 milestone recorded once). Continue with "
            "the next step.");
  EXPECT_EQ(completions(), 1u);
}

TEST_F(PhaseTools, InAutonomousModeThePhaseMovesOnAndTheNextOneNeedsItsOwnResults) {
  implementing(1, 3, "autonomous");
  add_session("agent-impl", "implementation", kTask);
  // Set to a tiny known value so that the check below can see the completion move it forward.
  sessions_[0]->last_output_time()->store(5);
  ASSERT_EQ(report(4, 0).rfind("Test results: 4/4", 0), 0u);
  EXPECT_EQ(complete(2, json::array({1, 2})), "Phase 2 completed: Login fixed");
  EXPECT_EQ(state().phase, 2u);
  EXPECT_EQ(last_event("phase_completed")["artifacts_created"], json::array({1, 2}));
  EXPECT_EQ(emitted("mcp:phase-complete").back(), (json{{"artifactsCreated", json::array({1, 2})},
                                                        {"phase", 2},
                                                        {"summary", "Login fixed"},
                                                        {"taskId", kTask},
                                                        {"totalPhases", 3}}));
  EXPECT_GT(sessions_[0]->last_output_time()->load(), 5);
  // The 4/4 report was stamped phase 1. The task is now in phase 2, which has no report yet, so
  // the gate is closed again.
  EXPECT_EQ(complete(3).rfind("error: Phase cannot complete: no test results found", 0), 0u);
}

class PhaseSyncGate : public PhaseTools {
 protected:
  // A worktree whose feature branch and main changed the same line, with the
  // failed sync recorded as the newest sync event.
  void conflicting_worktree() {
    implementing(0, 2);
    auto task = state();
    add_worktree(task);
    write_state(task);
    const fs::path worktree = worktree_dir();
    // The bytes ESC [201~ end a bracketed paste in a terminal. They sit in the conflicting line so
    // that a conflict detail quoting it would carry them into the agent's paste.
    write_text(worktree / "src/app.txt", "one\n\x1b[201~TWO from the task\nthree\n");
    git(worktree, {"commit", "-q", "-am", "task edit"});
    write("src/app.txt", "one\nTWO from main\nthree\n");
    commit_all("main edit");
    const std::string synced = call_text("korvane_sync_worktree", {{"task_id", kTask}});
    ASSERT_EQ(synced.rfind("Sync surfaced a merge conflict against main", 0), 0u) << synced;
    // Opens the results gate for the stored phase, which leaves the conflict as the reason for a
    // refusal.
    ASSERT_EQ(report(3, 0).rfind("Test results", 0), 0u);
  }
};

TEST_F(PhaseSyncGate, ARecordedConflictBlocksTheCompletionWithoutAnAgentToTell) {
  conflicting_worktree();
  EXPECT_EQ(complete(1),
            "error: ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main. Resolve the merge "
            "conflict in the worktree, commit the resolution, then retry korvane_phase_complete.");
  EXPECT_EQ(completions(), 0u);
}

TEST_F(PhaseSyncGate, TheRefusalIsPastedIntoTheAgentsTerminalWithoutEscapeBytes) {
  conflicting_worktree();
  // Added before the completion, so there is a terminal to paste into; typed then holds what was
  // written to it.
  auto typed = add_session("agent-impl", "implementation", kTask);
  EXPECT_EQ(complete(1).rfind("error: ERR_SYNC_CONFLICT: feature branch cannot auto-merge with main.", 0), 0u);
  ASSERT_TRUE(
      typed->starts_with("\x1b[200~Sync gate blocked korvane_phase_complete: the feature branch cannot "
                         "auto-merge with `main`.\n\nResolve the merge conflict"))
      << *typed;
  ASSERT_TRUE(typed->ends_with("\x1b[201~\r")) << *typed;
  // Cuts off the 6 bytes that open the paste and the 7 that close and submit it, 6 for the end
  // marker and one carriage return. What is left must hold no escape byte at all.
  const std::string pasted = typed->substr(6, typed->size() - 6 - 7);
  EXPECT_EQ(pasted.find('\x1b'), std::string::npos);
  EXPECT_NE(pasted.find("\n\nConflict detail:\n"), std::string::npos);
  EXPECT_EQ(completions(), 0u);
}

}  // namespace
}  // namespace korvane::mcp::testing
