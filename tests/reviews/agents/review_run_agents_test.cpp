// A review run from its start to its health summary with real agent sessions:
// two lens agents reporting through the review tools, the summariser, and the
// ways a lens agent can fail to finish (it exits, it hangs, the project is
// switched under it), the run with nothing to review, refused lens lists and
// the session cap.
#include <algorithm>

#include "base/utf8.h"
#include "platform/process_values/process_values.h"
#include "review_agents_fixture.h"

namespace korvane::review_agents::testing {
namespace {

using records::ReviewReportSource;
using records::ReviewRunStatus;

// Serves for both the repository root and the review checkout, since git resolves HEAD from the
// folder it runs in. Git ends its answer with a newline, so the text is trimmed before it is
// compared with a stored commit. A git that cannot be run or exits with an error gives an empty
// string.
std::string head_commit(const fs::path& root) {
  auto ran = platform::run_process({.program = "git", .args = {"rev-parse", "HEAD"}, .working_dir = root});
  return ran && ran->success() ? std::string(trim_white_space(ran->out)) : std::string();
}

// The prompt among the launch's arguments: the one that opens with `heading`.
std::string prompt_of(const std::vector<std::string>& argv, const std::string& heading) {
  // Matching on the opening words means the prompt's position among the options does not matter.
  // With no match the result is empty, and a later search for any expected text in it finds
  // nothing, so the test fails there.
  auto found = std::find_if(argv.begin(), argv.end(), [&](const std::string& a) { return a.starts_with(heading); });
  return found == argv.end() ? std::string() : *found;
}

// A call can fail in two ways: the answer carries an `error` member, or the tool ran and marked
// its result with `isError`. A missing `isError` counts as success. The `contains` test must come
// first, because indexing a const json object by an absent key is undefined.
bool answered_without_error(const json& entry) {
  return entry.contains("result") && !entry["result"].contains("error") && !entry["result"].value("isError", false);
}

using ReviewRunAgents = ReviewAgentsTest;

TEST_F(ReviewRunAgents, TwoLensAgentsReportSettleTheRunAndTheSummariserWritesItsReport) {
  // Scripts are written before `start`, because the agents may be launched and look for their
  // steps before it returns.
  script("security", lens_pass(true));
  // The performance agent finishes its pass and stays: its watcher stops it.
  json performance = lens_pass(false);
  performance.push_back({{"waitForever", true}});
  script("performance", performance);
  // `{review_id}` stays a placeholder here because the run's id is not known until `start` has
  // returned. The endless wait after the report leaves the summariser alive, so the check for an
  // empty session list further down covers it too.
  script("summary", json::array({tool("korvane_submit_review_report",
                                      {{"review_id", "{review_id}"}, {"summary", "One high finding needs a look."}}),
                                 {{"waitForever", true}}}));

  auto started = start({"security", "performance"});
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;
  ASSERT_EQ(started->sessions.size(), 2u);
  EXPECT_EQ(started->sessions[0].lens, "security");
  EXPECT_EQ(started->sessions[1].lens, "performance");
  // The comparison is on dumped text, so spacing and key order count. nlohmann's json sorts object
  // keys, which makes the order the keys are written in here irrelevant, while the sessions array
  // must keep the order of the requested lenses.
  EXPECT_EQ(review_run_started_json(*started),
            json({{"reviewId", id},
                  {"sessions",
                   {{{"lens", "security"}, {"sessionId", started->sessions[0].session_id}},
                    {{"lens", "performance"}, {"sessionId", started->sessions[1].session_id}}}}})
                .dump());

  // Waiting for any report at all would be too early: the run first gets a fallback report, and
  // the summariser's own takes its place later. The source tells the two apart.
  ASSERT_TRUE(support::eventually([&] { return has_report(id, ReviewReportSource::agent); }))
      << "the summariser's report never replaced the fallback";
  // This is a copy read after the report arrived. `leg_status` loads the runs file again on each
  // call, so it does not depend on this copy.
  const records::Review run = *run_of(id);
  EXPECT_EQ(run.status, ReviewRunStatus::completed);
  EXPECT_EQ(leg_status(id, "security"), ReviewRunStatus::completed);
  EXPECT_EQ(leg_status(id, "performance"), ReviewRunStatus::completed);
  EXPECT_EQ(run.report->summary, "One high finding needs a look.");
  // The test commits nothing after the start, so the repository's HEAD is still the commit the run
  // was started on.
  EXPECT_EQ(run.reviewed_commit, head_commit(root_));
  EXPECT_EQ(run.reviewed_branch, "main");
  EXPECT_EQ(run.owner_device, local_device_id());

  const auto findings = reviews::load_findings(root_);
  ASSERT_TRUE(findings);
  // Exactly one, because the performance agent's script was built with `lens_pass(false)` and
  // reports nothing.
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].review_id, id);
  EXPECT_EQ((*findings)[0].lens, "security");
  EXPECT_EQ((*findings)[0].locator.file, "src/app.py");
  // The completion's own answer may not be recorded: the agent's watcher stops
  // it as soon as its leg has ended.
  const auto security_calls = tool_results("security");
  // Entry 0 is the briefing call and entry 1 the finding. The completion would be entry 2, which
  // may be absent, so the check asks for at least two.
  ASSERT_GE(security_calls.size(), 2u);
  EXPECT_EQ(security_calls[1]["name"], "korvane_report_finding");
  EXPECT_TRUE(answered_without_error(security_calls[1])) << security_calls[1].dump();

  // The agents that stayed after their work are stopped, and the run leaves the registry.
  EXPECT_TRUE(support::eventually([&] { return state_->pty_manager.lock()->sessions().empty(); }))
      << "a finished review agent was left running";
  // Sessions and the run registry are emptied separately by background watchers, so this needs a
  // wait of its own.
  EXPECT_TRUE(support::eventually([&] { return state_->active_review_runs.lock()->empty(); }));

  // What each agent was started with.
  const auto security = agent_argv("security");
  EXPECT_TRUE(has(security, "-p"));
  EXPECT_EQ(option(security, "--max-turns"), "200");
  EXPECT_EQ(option(security, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(security, "--disallowedTools"), "Edit,Write,MultiEdit,NotebookEdit");
  EXPECT_EQ(option(security, "--model"), "opus");
  EXPECT_EQ(option(security, "--effort"), "high");
  EXPECT_TRUE(has(security, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_FALSE(has(security, "--resume"));
  // The heading includes the run's id, so a prompt written for another run would not be picked up.
  const std::string security_prompt = prompt_of(security, "# Review run " + id);
  EXPECT_NE(security_prompt.find("call the `korvane_get_review_context` tool with `review_id` \"" + id +
                                 "\" and `lens` \"security\""),
            std::string::npos)
      << security_prompt;
  // No lens head was passed to `start`, so the built-in focus text for the lens follows directly
  // under the heading. The next test passes one and sees it take this place.
  EXPECT_NE(security_prompt.find("## Lens-specific focus (security)\n\n# Lens focus: security"), std::string::npos);
  // Lens agents work in the review checkout, not in the project root where the summariser runs.
  // `canonical` resolves symlinks so that the path can match the one the process reports, and it
  // throws if the checkout does not exist.
  EXPECT_EQ(agent_record("security")["cwd"], fs::canonical(checkout()).string());
  EXPECT_TRUE(agent_record("security")["mcpConfig"]["mcpServers"].contains("korvane"));

  const auto performance_argv = agent_argv("performance");
  // Compared with the security agent, this one also loses the two web tools. The summariser
  // further down loses `Bash` as well, so the three lists must be kept apart.
  EXPECT_EQ(option(performance_argv, "--disallowedTools"), "Edit,Write,MultiEdit,NotebookEdit,WebSearch,WebFetch");
  EXPECT_EQ(option(performance_argv, "--model"), "sonnet");
  EXPECT_EQ(option(performance_argv, "--effort"), "high");

  const auto summary = agent_argv("summary");
  EXPECT_TRUE(has(summary, "-p"));
  EXPECT_EQ(option(summary, "--max-turns"), "200");
  EXPECT_EQ(option(summary, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(summary, "--disallowedTools"), "Edit,Write,MultiEdit,NotebookEdit,WebSearch,WebFetch,Bash");
  EXPECT_EQ(option(summary, "--model"), "sonnet");
  EXPECT_EQ(option(summary, "--effort"), "medium");
  EXPECT_EQ(agent_record("summary")["cwd"], root_.string());
  const std::string summary_prompt = prompt_of(summary, "# Review report for run " + id);
  EXPECT_NE(summary_prompt.find("This run reviewed its scope through security and performance."), std::string::npos)
      << summary_prompt;
  EXPECT_NE(summary_prompt.find("## Merged findings\n\n### security\n- [High] src/app.py:2 — The password is written "
                                "to the log\n"),
            std::string::npos)
      << summary_prompt;
}

TEST_F(ReviewRunAgents, ALensAgentThatEndsWithoutCompletingFailsItsLegAndTheRun) {
  // The agent fetches its briefing and then exits with code 0. A clean exit does not count as
  // finishing: without the completion call the leg is failed.
  script("security",
         json::array(
             {tool("korvane_get_review_context", {{"review_id", "{review_id}"}, {"lens", "{lens}"}}), {{"exit", 0}}}));
  auto started = start({"security"}, records::ScopePaths{{"src"}}, std::string("  Look only at the logging.  "));
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;

  ASSERT_TRUE(support::eventually([&] { return has_report(id, ReviewReportSource::fallback); }));
  const records::Review run = *run_of(id);
  // The run fails because its only leg did. With two lenses, one completed leg is enough for the
  // run to count as completed, as the hanging-agent test shows.
  EXPECT_EQ(run.status, ReviewRunStatus::failed);
  EXPECT_EQ(leg_status(id, "security"), ReviewRunStatus::failed);
  EXPECT_EQ(run.report->summary,
            "Codebase health this week: this review produced nothing — no lens completed. security did not finish, "
            "so that coverage is missing from this run.");
  EXPECT_TRUE(support::eventually([&] { return state_->active_review_runs.lock()->empty(); }));
  // `launched` looks for the record file once and does not wait, so it is asked after the run has
  // left the registry.
  EXPECT_FALSE(launched("summary")) << "a failed run gets no summariser";

  const std::string prompt = prompt_of(agent_argv("security"), "# Review run ");
  // The spaces around the given head are trimmed. Because the next section's heading follows
  // directly, the match also proves that the built-in focus text was replaced and not merely added
  // to.
  EXPECT_NE(prompt.find("## Lens-specific focus (security)\n\nLook only at the logging.\n\n## When you are done"),
            std::string::npos)
      << prompt;
}

TEST_F(ReviewRunAgents, ALensAgentThatHangsIsStoppedAtItsLimitAndItsLegFailed) {
  // Set before the start, so that no watcher of this run exists yet when the clock is exchanged
  // for the manual one.
  set_leg_limit(800ms);
  script("security", json::array({{{"waitForever", true}}}));
  script("performance", lens_pass(false));
  script("summary", json::array({{{"exit", 0}}}));  // ends without a report: the fallback stays
  auto started = start({"security", "performance"});
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;
  const std::string hanging = started->sessions[0].session_id;

  // The limit strikes once the other lens has finished its pass.
  ASSERT_TRUE(support::eventually([&] { return leg_status(id, "performance") == ReviewRunStatus::completed; }));
  // Real time has passed and the watchers have polled, but `limit_clock_` has not moved, so the
  // hanging leg must still be open.
  EXPECT_NE(leg_status(id, "security"), ReviewRunStatus::failed) << "the limit struck before its clock reached it";
  ASSERT_TRUE(limit_clock_.advance_until([&] { return leg_status(id, "security") == ReviewRunStatus::failed; }, 800ms));
  EXPECT_TRUE(support::eventually([&] { return !in_manager(hanging); }));
  // `start` registers sessions in the order of the lenses, so index 0 is the security agent. The
  // check goes beyond the session's entry in the manager to the processes it started.
  EXPECT_TRUE(nothing_left_of(*spawned_[0])) << "the hanging agent's tree still runs";
  // The summariser is launched after the run has settled and its fallback report is stored. Its
  // launch is therefore the point from which both can be read without further waiting.
  ASSERT_TRUE(support::eventually([&] { return launched("summary"); }));
  const records::Review run = *run_of(id);
  EXPECT_EQ(run.status, ReviewRunStatus::completed);
  EXPECT_EQ(leg_status(id, "performance"), ReviewRunStatus::completed);
  ASSERT_TRUE(run.report);
  EXPECT_EQ(run.report->source, ReviewReportSource::fallback);
  EXPECT_EQ(run.report->summary,
            "Codebase health this week: nothing to flag — performance completed and reported no findings. security "
            "did not finish, so that coverage is missing from this run.");
  const std::string prompt = prompt_of(agent_argv("summary"), "# Review report for run ");
  // `ends_with` pins the coverage note as the last thing in the prompt, so nothing may be appended
  // after it without changing this test.
  EXPECT_TRUE(
      prompt.ends_with("No findings were reported in this run.\n\n## Coverage note\n\nsecurity did not finish, "
                       "so that lens's coverage is missing from this run — say so in your summary."))
      << prompt;
  EXPECT_TRUE(support::eventually([&] { return state_->pty_manager.lock()->sessions().empty(); }));
  // Asked again once every session has ended: by then the summariser has come and gone without
  // submitting, and the fallback must still be there.
  EXPECT_TRUE(has_report(id, ReviewReportSource::fallback));
}

TEST_F(ReviewRunAgents, ASwitchOfProjectLeavesTheOldRunsAgentRunningAndWatched) {
  // The agent waits for the switch, outlives many polls of its watcher after it,
  // then shows it was never stopped and ends without completing its leg.
  const fs::path switched = root_ / "project-switched";
  // The file is the agent's signal and is written after the switch, so everything from the sleep
  // onwards happens in the new situation. At a poll of 50 ms, the 500 ms sleep spans about ten
  // polls.
  script("security", json::array({{{"waitForFile", switched.string()}},
                                  {{"sleep", 500}},
                                  {{"writeFile", {{"path", "still-running.txt"}, {"text", "yes"}}}},
                                  {{"exit", 0}}}));
  auto started = start({"security"});
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;
  const fs::path other = root_ / "other-project";
  fs::create_directories(other);
  ASSERT_TRUE(state_->set_repo_path(other));
  support::write_text(switched, "yes");

  // The agent wrote a relative path, which lands in its working folder, the old project's
  // checkout.
  EXPECT_TRUE(support::eventually([&] { return fs::exists(checkout() / "still-running.txt"); }))
      << "the old project's reviewer was stopped by the switch";
  // Its watcher still settles the leg in the project the run belongs to.
  ASSERT_TRUE(support::eventually([&] { return has_report(id, ReviewReportSource::fallback); }));
  // `leg_status` and `run_of` read the store under `root_`, whatever project the application has
  // open, so these checks look at the old project.
  EXPECT_EQ(leg_status(id, "security"), ReviewRunStatus::failed);
  EXPECT_EQ(run_of(id)->status, ReviewRunStatus::failed);
  EXPECT_FALSE(fs::exists(other / ".korvane")) << "nothing of the run may land in the project switched to";
}

TEST_F(ReviewRunAgents, ARunInFlightKeepsTheCheckoutOnItsCommit) {
  script("security", json::array({{{"waitForever", true}}}));
  auto first = start({"security"});
  ASSERT_TRUE(first) << first.error();
  // Taken before the next commit, so that it names the commit the first run holds the checkout on.
  const std::string pinned = head_commit(root_);

  // The base branch moves on while the first run's agent still reads the checkout.
  support::write_text(root_ / "src" / "more.py", "x = 1\n");
  git({"add", "src/more.py"});
  git({"commit", "-q", "-m", "more"});
  auto refused = start({"performance"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A review run is in progress on another commit; start this one when it has finished");
  EXPECT_EQ(head_commit(checkout()), pinned) << "the checkout moved under a live run";
  auto runs = reviews::load_reviews(root_);
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->size(), 1u) << "a refused start records no run";

  // Once the first run's agent is gone and its leg failed, the checkout moves on.
  stop_every_session();
  // Killing the sessions ends the processes, but the run stays registered until its watcher has
  // settled the leg. Starting the second run before that could meet the same refusal.
  ASSERT_TRUE(support::eventually([&] { return state_->active_review_runs.lock()->empty(); }));
  // Nothing exists under `docs/none`, so this run completes without agents. It still moves the
  // checkout to the new commit, which is what the last check needs.
  auto second = start({"performance"}, records::ScopePaths{{"docs/none"}});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(run_of(second->review_id)->reviewed_commit, head_commit(root_));
  EXPECT_EQ(head_commit(checkout()), head_commit(root_));
}

TEST_F(ReviewRunAgents, AnUnreadableRunsFileNeitherStopsALiveLensAgentNorLosesItsLeg) {
  // The agent works on while the runs file cannot be read, a while after it went.
  // The grace for the file stands still on the limit clock: however slow the
  // machine, the watcher waits for the file rather than giving up on it.
  set_unreadable_grace(std::chrono::seconds(1));
  const fs::path unreadable = root_ / "runs-file-unreadable";
  // As in the project switch test, the agent waits for a signal file. It is written after the runs
  // file has been garbled, so the sleep, the write and the exit all fall within the unreadable
  // time.
  script("security", json::array({{{"waitForFile", unreadable.string()}},
                                  {{"sleep", 500}},
                                  {{"writeFile", {{"path", "still-running.txt"}, {"text", "yes"}}}},
                                  {{"exit", 0}}}));
  auto started = start({"security"});
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->review_id;
  const fs::path runs_file = reviews::reviews_folder(root_) / "reviews.jsonl";
  const fs::path aside = root_ / "reviews.jsonl.aside";
  // A runs file that is not UTF-8: every read of the runs fails until the good
  // one is back. Both swaps are renames, so no poll ever sees the file missing
  // (which reads as a run that has gone).
  fs::copy_file(runs_file, aside);
  const fs::path garbled = root_ / "reviews.jsonl.garbled";
  support::write_text(garbled, "\xff\xfe not text\n");
  fs::rename(garbled, runs_file);
  // Proves that the garbled file really makes loading fail; otherwise the rest of the test would
  // pass without exercising a read error.
  ASSERT_FALSE(reviews::load_reviews(root_));
  support::write_text(unreadable, "yes");

  EXPECT_TRUE(support::eventually([&] { return fs::exists(checkout() / "still-running.txt"); }))
      << "the live agent was stopped over a read error";
  // The good file comes back only after the session has gone, so the agent's end is met while the
  // runs cannot be read.
  ASSERT_TRUE(support::eventually([&] { return !in_manager(started->sessions[0].session_id); }));
  fs::rename(aside, runs_file);

  // When the runs cannot be loaded or the leg is not found, `leg_status` answers `cancelled`.
  // Seeing `failed` therefore means that the file was readable and the leg was really settled.
  ASSERT_TRUE(support::eventually([&] { return leg_status(id, "security") == ReviewRunStatus::failed; }))
      << "the dead agent's leg was never failed once the file read again";
  EXPECT_TRUE(support::eventually([&] { return has_report(id, ReviewReportSource::fallback); }));
}

TEST_F(ReviewRunAgents, AScopeWithNothingToReviewCompletesAtOnceWithoutAgents) {
  // Lens names are trimmed and repeats dropped, with the first occurrence keeping its place: the
  // three entries here become `security`, `refactor`.
  auto started = start({"security", " security ", "refactor"}, records::ScopePaths{{"docs/none"}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->sessions.empty());
  // No waiting is needed in this test: with no agents to watch, the run, its legs and its report
  // are settled before `start` returns.
  const records::Review run = *run_of(started->review_id);
  EXPECT_EQ(run.lenses, (std::vector<std::string>{"security", "refactor"}));
  EXPECT_EQ(run.status, ReviewRunStatus::completed);
  for (const auto& leg : run.legs) {
    EXPECT_EQ(leg.status, ReviewRunStatus::completed) << leg.lens;
    EXPECT_TRUE(leg.started_at && leg.completed_at) << leg.lens;
  }
  ASSERT_TRUE(run.report);
  EXPECT_EQ(run.report->source, ReviewReportSource::fallback);
  EXPECT_EQ(run.report->summary,
            "Codebase health this week: nothing to flag — security and refactor completed and reported no findings.");
  EXPECT_EQ(run.reviewed_commit, head_commit(root_));
  EXPECT_TRUE(state_->active_review_runs.lock()->empty());
  EXPECT_TRUE(state_->pty_manager.lock()->sessions().empty());
  EXPECT_FALSE(launched("security") || launched("refactor") || launched("summary"));
}

TEST_F(ReviewRunAgents, RefusedLensListsTouchNeitherTheCheckoutNorTheStore) {
  const std::string family = "security, performance, architecture, refactor";
  // The cases fix the rules of the check: an empty list is refused, names are case-sensitive, an
  // unknown name is quoted after trimming, and one valid lens does not save a list that also holds
  // an unknown one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "A review run needs at least one lens. Pass one or more of: " + family + "."},
      {{"Security"}, "Unknown review lens 'Security'. It must be one of the fixed lenses: " + family + "."},
      {{""}, "Unknown review lens ''. It must be one of the fixed lenses: " + family + "."},
      {{"security", " bogus "}, "Unknown review lens 'bogus'. It must be one of the fixed lenses: " + family + "."},
  };
  for (const auto& [lenses, text] : cases) {
    auto refused = start(lenses);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), text);
  }
  // Both are checked after all the refusals, so none of them may have created the checkout or
  // recorded a run. The lens list has to be judged before either step.
  EXPECT_FALSE(fs::exists(root_ / ".korvane-worktrees"));
  EXPECT_FALSE(fs::exists(reviews::reviews_folder(root_) / "reviews.jsonl"));
}

TEST_F(ReviewRunAgents, TheSessionCapDecidesWhichLensesStart) {
  // This session belongs to no review but takes up one place under the cap. With a cap of 1 no
  // place is left, and with a cap of 2 exactly one is.
  add_session("busy", "chat", "c1");
  script("security", lens_pass(false));
  script("summary", json::array({{{"exit", 0}}}));

  // No room at all: nothing starts, the run fails with its fallback report.
  set_session_cap(1);
  const std::string full =
      "Concurrency limit reached: 1/1 sessions active. Wait for a session to complete or abort one first.";
  auto refused = start({"security", "performance"});
  ASSERT_FALSE(refused);
  // The error gives the reason for each lens in the order requested, joined by semicolons.
  EXPECT_EQ(refused.error(), "No review lens could be started. security: " + full + "; performance: " + full);
  auto runs = reviews::load_reviews(root_);
  ASSERT_TRUE(runs);
  // Unlike a refused lens list, a start that fails at the cap has already recorded its run, so the
  // run stays in the store as failed, with a report.
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ(runs->front().status, ReviewRunStatus::failed);
  ASSERT_TRUE(runs->front().report);
  EXPECT_EQ(runs->front().report->summary,
            "Codebase health this week: this review produced nothing — no lens completed. security and performance "
            "did not finish, so that coverage is missing from this run.");
  EXPECT_TRUE(state_->active_review_runs.lock()->empty());

  // Room for one: the first lens starts, the second's leg is failed.
  set_session_cap(2);
  auto started = start({"security", "performance"});
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(started->sessions.size(), 1u);
  EXPECT_EQ(started->sessions[0].lens, "security");
  // Read without waiting: the leg that found no place is already failed when `start` returns,
  // while the security leg is still left to its agent.
  EXPECT_EQ(leg_status(started->review_id, "performance"), ReviewRunStatus::failed);
  ASSERT_TRUE(support::eventually([&] { return has_report(started->review_id, ReviewReportSource::fallback); }));
  // One completed leg carries the run, even though the other never started. The summariser's
  // script exits without submitting, so the report that was waited for is the fallback.
  EXPECT_EQ(run_of(started->review_id)->status, ReviewRunStatus::completed);
  EXPECT_EQ(leg_status(started->review_id, "security"), ReviewRunStatus::completed);
}

}  // namespace
}  // namespace korvane::review_agents::testing
