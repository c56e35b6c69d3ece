// The planner agent end to end with the stand-in CLI: its tool calls reach the
// real context and submit tools, and its watcher turns every run that ends, or
// runs out of polls, without an accepted plan into one failed event.
#include <gtest/gtest.h>

#include <regex>

#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/session_watch.h"
#include "mcp/review_tools/review_tools.h"
#include "planner_fixture.h"

namespace korvane::review_planner::testing {
namespace {

// Runs scripted planner agents in a repository with one tag and one active area, then reads back
// the plan events, tool results, command line and submitted set. Tools are served and the script
// is written before the start, because both have to be there when the agent runs. An accepted
// submission emits the completed event and puts the plan id into the set; the watcher takes the id
// out once the session is over. A run without an accepted plan gets a failed event instead.
const json kCellScope = {{"kind", "cell"}, {"lens", "security"}, {"area", "auth"}};
const std::string kAuthArea =
    R"({"key":"auth","name":"Auth","description":"Sign-in and sessions","paths":["src/auth"],"status":"active","addedAt":"2026-01-01T00:00:00Z"})";

// Shared by a run that exits, crashes, is stopped or never gets its watcher. Running out of polls
// has a message of its own.
const std::string kEndedWithoutPlan = "The review planner ended without producing a plan. Try again.";

// Compared as parsed JSON, where key order does not count. Order can be checked only on the raw
// payload, as emitted_texts() returns it.
json failed_event(std::string_view plan_id, const std::string& error) {
  return {{"planId", plan_id}, {"status", "failed"}, {"error", error}};
}

class ReviewPlanner : public PlannerTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the steps after it work on the project it prepares. The
    // tag and the area "auth" are what the context tool reports later.
    PlannerTest::SetUp();
    make_repository();
    git({"tag", "v1.0"});
    write_taxonomy(R"({"lenses":["security","performance","architecture","refactor"],"areas":[)" + kAuthArea + "]}");
  }

  // Waits until the planner's watcher has taken the plan id out of the set
  // again, which it does only once the session is over.
  void expect_plan_taken_once_over(const std::string& session_id) {
    // The id is missing from the set before the submission too, so its absence alone proves
    // nothing. With the session over, any submission by the agent is behind it, and absence then
    // means that the watcher has taken the id.
    EXPECT_TRUE(support::eventually([&] { return !live(session_id) && !in_submitted_set(kPlanId); }));
  }
};

TEST_F(ReviewPlanner, APlanSubmittedAfterReadingTheContextIsTheRunsOnlyEvent) {
  serve_app_tools();
  // The script is fixed before the run, so its plan carries kPlanId and the start has to use the
  // same id, through start_fixed().
  steps(json::array({tool_call("korvane_get_review_planner_context"),
                     tool_call("korvane_submit_review_plan", plan(kCellScope, {"security", "refactor"})),
                     {{"exit", 0}}}));
  auto started = start_fixed("check the login code");
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->plan_id, kPlanId);

  // This waits for at least one event; the size check after it rules out a second one so far.
  const auto events = plan_events(1);
  ASSERT_EQ(events.size(), 1u);
  // Keys in their declared order, the plan's too.
  EXPECT_EQ(
      emitted_texts().at(0),
      R"({"planId":"01JQ3PRV7A9KZ2M5N8T4W6XY0B","status":"completed","plan":{"planId":"01JQ3PRV7A9KZ2M5N8T4W6XY0B",)"
      R"("scope":{"kind":"cell","lens":"security","area":"auth"},"lenses":["security","refactor"],)"
      R"("restatement":"Check the login code for security problems."}})");
  expect_plan_taken_once_over(started->session_id);
  // Counted again now that the watcher is done, because a wrong failed event would come only after
  // the session's end.
  EXPECT_EQ(plan_events().size(), 1u);

  ASSERT_TRUE(support::eventually([&] { return tool_results().size() == 2; }));
  const auto results = tool_results();
  EXPECT_FALSE(results[0].second);
  // The area written in SetUp has no excludedLenses key, hence "none".
  EXPECT_NE(results[0].first.find("- `auth` — Auth (Sign-in and sessions). Excluded lenses: none"), std::string::npos)
      << results[0].first;
  EXPECT_NE(results[0].first.find("## Recent release tags (newest first)\n\n- v1.0\n"), std::string::npos)
      << results[0].first;
  // The flag in the pair is the result's isError, so false stands for an accepted call.
  EXPECT_EQ(results[1], std::make_pair(std::string("Review plan 01JQ3PRV7A9KZ2M5N8T4W6XY0B accepted with 2 lens(es). "
                                                   "The builder confirms and edits it before any review starts."),
                                       false));
}

TEST_F(ReviewPlanner, APlanRefusedByTheToolCanBeCorrectedWithinTheRun) {
  serve_app_tools();
  // Both refused plans differ from valid ones by a capital letter alone: "Security" as a lens,
  // "Auth" as an area key. Neither is matched without regard to case.
  steps(json::array({tool_call("korvane_get_review_planner_context"),
                     tool_call("korvane_submit_review_plan", plan(kCellScope, {"Security"})),
                     tool_call("korvane_submit_review_plan",
                               plan({{"kind", "cell"}, {"lens", "security"}, {"area", "Auth"}}, {"security"})),
                     tool_call("korvane_submit_review_plan", plan(kCellScope, {"security"})),
                     {{"exit", 0}}}));
  auto started = start_fixed("check the login code");
  ASSERT_TRUE(started) << started.error();

  // One context read, two refusals and one acceptance make four. Waiting for them first means the
  // accepted submission is known to have happened before the set is looked at.
  ASSERT_TRUE(support::eventually([&] { return tool_results().size() == 4; }));
  const auto results = tool_results();
  EXPECT_EQ(results[1],
            std::make_pair(std::string("Unknown review lens 'Security'. It must be one of the fixed lenses: "
                                       "security, performance, architecture, refactor."),
                           true));
  EXPECT_EQ(results[2], std::make_pair(std::string("Unknown review area key 'Auth'. It must match an existing area's "
                                                   "immutable key in the curator taxonomy, not its display name."),
                                       true));
  EXPECT_FALSE(results[3].second) << results[3].first;

  expect_plan_taken_once_over(started->session_id);
  // The watcher is done, so this count is final: the refusals emitted nothing, and no failed event
  // followed the accepted plan.
  const auto events = plan_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "completed");
  EXPECT_EQ(events[0]["plan"]["lenses"], json::array({"security"}));
}

TEST_F(ReviewPlanner, ARunThatEndsWithoutAPlanIsReportedFailedOnce) {
  struct Case {
    const char* name;
    bool serve;
    json steps;
  };
  // The order matters. A server once started stays up for the rest of the test, so the case that
  // runs without one has to come first.
  const Case cases[] = {
      // Without a server it starts all the same, and can submit nothing.
      {"no MCP server", false, json::array({tool_call("korvane_submit_review_plan", plan(kCellScope, {"security"}))})},
      {"reads its context and exits", true,
       json::array({tool_call("korvane_get_review_planner_context"), {{"exit", 0}}})},
      {"crashes", true, json::array({{{"signal", "SIGSEGV"}}})},
  };
  // Events pile up over the cases, so each case expects one more than the case before.
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.serve && !server_) serve_app_tools();
    // Cleared so that argv() below speaks of this case's agent and not of the previous one.
    forget_record();
    steps(c.steps);
    auto started = start(std::string("review ") + c.name);
    ASSERT_TRUE(started) << started.error();
    // The option is passed exactly when a server is running.
    EXPECT_EQ(has(argv(), "--mcp-config"), c.serve);

    const auto events = plan_events(++seen);
    // Equality catches a run reported twice, which the wait for "at least" this many events would
    // let through.
    ASSERT_EQ(events.size(), seen);
    EXPECT_EQ(events.back(), failed_event(started->plan_id, kEndedWithoutPlan));
    // Checked without waiting: by the time the failed event is out, the session has to be over
    // already.
    EXPECT_FALSE(live(started->session_id));
    EXPECT_FALSE(in_submitted_set(started->plan_id));
  }
}

TEST_F(ReviewPlanner, ARunPastItsPollsIsReportedLateButKeepsRunningAndMayStillSubmit) {
  // Five polls of 20 ms end the watch after about a tenth of a second, where the fixture's million
  // would last 20,000 seconds. It is set before the start so that the new watcher runs under it.
  set_poll_limit(5);
  serve_app_tools();
  // The agent only waits, so the late plan below is submitted by the test itself, through the
  // tool's function.
  steps(json::array({{{"waitForever", true}}}));
  auto started = start_fixed("check the login code");
  ASSERT_TRUE(started) << started.error();

  const auto events = plan_events(1);
  EXPECT_EQ(events.at(0), failed_event(kPlanId, "The review planner did not finish in time. Try again."));
  // Running out of polls ends the watching, not the agent.
  EXPECT_TRUE(live(started->session_id));

  // A plan that comes afterwards is still accepted and announced; it stays in
  // the set, since no watcher is left to take it.
  auto accepted = mcp::submit_review_plan(app_, plan(kCellScope, {"security"}));
  ASSERT_TRUE(accepted) << accepted.error();
  // The completed event follows the failed one for the same plan id, so a listener must not take
  // "failed" as final.
  const auto later = plan_events(2);
  EXPECT_EQ(later.at(1)["status"], "completed");
  EXPECT_EQ(later.at(1)["planId"], kPlanId);
  EXPECT_TRUE(in_submitted_set(kPlanId));
  EXPECT_TRUE(live(started->session_id));
  // Nothing else would end this agent, as its script waits forever and its watcher has finished.
  stop(started->session_id);
}

TEST_F(ReviewPlanner, TheAgentStartsWithThePlannersLaunchValues) {
  serve_app_tools();
  steps(json::array({{{"waitForever", true}}}));
  // The blanks at both ends and the line break are there to show that the request is not trimmed
  // or reflowed.
  const std::string request = "  look at auth\n  and billing  ";
  // Uses start() and not start_fixed(), so that the planner makes up the plan id itself.
  auto started = start(request);
  ASSERT_TRUE(started) << started.error();
  // The form of a ULID: 26 characters of a base-32 alphabet that leaves out I, L, O and U.
  EXPECT_TRUE(std::regex_match(started->plan_id, std::regex("[0-9A-HJKMNP-TV-Z]{26}"))) << started->plan_id;

  const auto args = argv();
  EXPECT_EQ(args.at(0), "-p");
  EXPECT_FALSE(has(args, "--resume"));
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "12");
  // Permission prompts are bypassed, so this list is what withholds editing, shell and web tools
  // from the agent.
  EXPECT_EQ(option(args, "--disallowedTools"), "Edit,Write,NotebookEdit,Bash,MultiEdit,WebSearch,WebFetch");
  EXPECT_EQ(option(args, "--model"), "sonnet");  // as the built-in document names them
  EXPECT_EQ(option(args, "--effort"), "low");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_TRUE(has(args, "--mcp-config"));
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);
  const auto system_prompt = option(args, "--append-system-prompt-file");
  // Asserted first, since the path is dereferenced on the next line.
  ASSERT_TRUE(system_prompt);
  EXPECT_EQ(support::read_text(*system_prompt), *agent_docs::builtin_agent_document("review-planner"));

  // The request behind "> " exactly as given; the plan id to echo.
  const std::string prompt = args.at(3);
  // The marker stands before the first line only: "> " and the request's own two blanks give three
  // blanks before "look". The second line follows unmarked with its blanks kept.
  EXPECT_TRUE(
      prompt.starts_with("Plan a review for this freeform request from the builder:\n\n>   look at auth\n"
                         "  and billing  \n\n## Load Your Working Context First\n\n"))
      << prompt;
  // The agent can learn its plan id only from the prompt, and a submission is matched to the run
  // by it.
  EXPECT_NE(prompt.find("\n- `planId`: \"" + started->plan_id +
                        "\"\n- `scope`: one scope object, e.g. "
                        "{\"kind\": \"freeform\", \"description\": \"...\"} or"),
            std::string::npos)
      << prompt;
  EXPECT_TRUE(
      prompt.ends_with("\n\nDo not start a review and, apart from your context-fetch tool and the submit "
                       "tool, do not call any other tool."))
      << prompt;

  // Owned by the plan, under the planner's stage, with no time-out watchdog.
  {
    // The inner braces let go of this reference to the session before it is stopped.
    auto session = state_->pty_manager.lock()->get_session(started->session_id);
    ASSERT_TRUE(session);
    EXPECT_EQ((*session)->task_id(), started->plan_id);
    EXPECT_EQ((*session)->stage(), "review-planner");
  }
  stop(started->session_id);
  // A planner stopped from outside is reported like one that ended by itself.
  EXPECT_EQ(plan_events(1).at(0), failed_event(started->plan_id, kEndedWithoutPlan));
}

TEST_F(ReviewPlanner, ABlankRequestStartsNothing) {
  // The last text is a no-break space, so blank means more here than ASCII white space.
  for (const std::string text : {"", " \n\t ", "\u00a0"}) {
    auto refused = start(text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A review request cannot be empty.");
  }
  // A blank request is refused before anything exists to report: no agent, no session and no
  // event, unlike a start that fails later.
  EXPECT_FALSE(recorded());
  EXPECT_EQ(state_->pty_manager.lock()->count_live_sessions(), 0u);
  EXPECT_TRUE(plan_events().empty());
}

TEST_F(ReviewPlanner, AWatcherThatCannotStartKillsTheAgentAndFailsThePlan) {
  serve_app_tools();
  // Such an agent never exits by itself, so if it is gone at the end, the failed start has killed
  // it.
  steps(json::array({{{"waitForever", true}}}));
  std::string watched_session;
  // Holding the session here keeps the object usable after the manager has dropped it, so its
  // processes can still be checked.
  std::shared_ptr<pty::PtySession> agent;
  auto refused =
      start("check the login code", {.new_plan_id = [] { return std::string(kPlanId); },
                                     .start_watch = [&](const platform::AppHandlePtr&, const std::string& plan_id,
                                                        const std::string& session_id) -> Result<void> {
                                       EXPECT_EQ(plan_id, kPlanId);
                                       watched_session = session_id;
                                       // start() registers a session only when the start succeeds,
                                       // which this one does not, so it is done here.
                                       agent = registered(session_id);
                                       // The agent is running when its watcher fails.
                                       EXPECT_TRUE(support::eventually([&] { return recorded(); }));
                                       return fail("Failed to start the review planner monitor: no threads left");
                                     }});
  ASSERT_FALSE(refused);
  // The caller gets the watcher's own error, while the event carries the general message.
  EXPECT_EQ(refused.error(), "Failed to start the review planner monitor: no threads left");

  // Without this, a start that failed before reaching the watcher would leave a null pointer to
  // dereference below.
  ASSERT_TRUE(agent);
  EXPECT_TRUE(nothing_left_of(*agent)) << "the agent still runs";
  EXPECT_FALSE(state_->pty_manager.lock()->get_session(watched_session));
  const auto events = plan_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], failed_event(kPlanId, kEndedWithoutPlan));
}

}  // namespace
}  // namespace korvane::review_planner::testing
