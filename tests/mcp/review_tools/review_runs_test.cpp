// Review runs closed by their agents: lens legs completed and runs settled,
// report openers stored, plans handed to the builder, and the curator's map merged.
#include <regex>
#include <thread>

#include "records/review/coverage.h"
#include "records/review/taxonomy.h"
#include "reviews/store/taxonomy_store.h"
#include "review_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Fixture for closing runs, storing reports, submitting plans and merging areas. A typical test
// seeds runs through the store, calls a tool over the connection made in SetUp, then compares the
// answer with what is read back from disk. Tests that need a planner or a curator connect again
// under that role before they call.
class ReviewRunsTest : public ReviewStoreTest {
 protected:
  void SetUp() override {
    ReviewStoreTest::SetUp();
    // The handlers across several runs and lenses; a lens agent's own token
    // is held to its run and lens.
    connect_as_orchestrator();
  }
  std::string reviews_text() { return support::read_text(reviews::reviews_folder(project_.path()) / "reviews.jsonl"); }
  // Reads the store again on each call, so two calls around a tool call can see different states.
  // An unknown id is recorded as a failure and gives a default Review, whose optional fields must
  // not be dereferenced.
  records::Review stored_run(const std::string& id) {
    for (auto& run : stored_runs())
      if (run.id == id) return run;
    ADD_FAILURE() << "no run " << id;
    return {};
  }
  // Checks the shape only, over the whole string: 2026-01-01T00:00:00Z passes, a fraction of a
  // second or an offset does not, and a month of 99 would still pass.
  static bool is_time(const std::string& text) {
    return std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"));
  }
};

TEST_F(ReviewRunsTest, ASingleLensRunSettlesWithoutNamingItsLensAndGetsAFallbackReport) {
  store_runs({run("rev-1", {"security"})});
  // No lens is named here. With one leg there is nothing to choose between, so the call is taken
  // to mean security.
  const ToolAnswer answer = call("korvane_complete_review_run", {{"review_id", "rev-1"}});
  const records::Review settled = stored_run("rev-1");
  // The time comes from the clock and cannot be written into the test. It is read from the store
  // first, checked for shape, and then used to build the expected answer, which also proves that
  // answer and store carry the same time.
  ASSERT_TRUE(settled.completed_at);
  EXPECT_TRUE(is_time(*settled.completed_at));
  EXPECT_EQ(answer, ok("The security leg completed and it was the last one outstanding, so review run rev-1 settled "
                       "as Completed at " +
                       *settled.completed_at + "."));
  EXPECT_EQ(settled.status, records::ReviewRunStatus::completed);
  EXPECT_EQ(settled.legs[0].status, records::ReviewRunStatus::completed);
  // Settling alone must leave a report behind, before any summary has been submitted; its source
  // marks it as the fallback.
  ASSERT_TRUE(settled.report);
  EXPECT_EQ(settled.report->source, records::ReviewReportSource::fallback);

  // The summary agent's opener replaces the fallback, trimmed; a second one replaces the first.
  EXPECT_EQ(call("korvane_submit_review_report", {{"review_id", "rev-1"}, {"summary", "  Two issues stand out.\n"}}),
            ok("Report summary stored for review run rev-1. It now opens the run's report."));
  EXPECT_EQ(stored_run("rev-1").report->summary, "Two issues stand out.");
  EXPECT_EQ(stored_run("rev-1").report->source, records::ReviewReportSource::agent);
  ASSERT_FALSE(call("korvane_submit_review_report", {{"review_id", "rev-1"}, {"summary", "One."}}).is_error);
  EXPECT_EQ(stored_run("rev-1").report->summary, "One.");

  // Completing it again is a leg transition the run does not allow.
  EXPECT_EQ(call("korvane_complete_review_run", {{"review_id", "rev-1"}, {"lens", "security"}}),
            error("Invalid review leg transition for 'security': Completed -> Completed"));
}

// Covers the refusals first and the successful completions after them, because the refusals must
// leave rev-3 exactly as it was seeded. The run without lenses is stored beside it to show that
// completing legs of one run and closing the other do not interfere.
TEST_F(ReviewRunsTest, LegsCompleteOneAtATimeAndAMultiLensRunNeedsTheLensNamed) {
  store_runs({run("rev-3", {"security", "performance", "refactor"}), run("rev-0", {})});
  // The raw text is kept, not the parsed runs, so that even a rewrite with different formatting
  // after a refused call would show.
  const std::string before = reviews_text();
  struct Case {
    json arguments;
    ToolAnswer answer;
  };
  const std::string several =
      "Review run rev-3 has several lenses (security, performance, refactor), so `lens` is "
      "required — name the one you just finished. Nothing was settled.";
  // A lens of blanks counts as no lens and gets the same answer as a missing one. A lens the run
  // does not have is refused with the list of those it has, and an unknown run is reported as
  // such.
  for (const auto& c : std::vector<Case>{
           {{{"review_id", "rev-3"}}, error(several)},
           {{{"review_id", "rev-3"}, {"lens", "   "}}, error(several)},
           {{{"review_id", "rev-3"}, {"lens", "architecture"}},
            error("Review rev-3 has no 'architecture' leg. Its lenses are: security, performance, refactor.")},
           {{{"review_id", "rev-9"}}, error("Review not found: rev-9")},
           {{{"lens", "security"}}, error("Missing required argument: review_id")},
       }) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_complete_review_run", c.arguments), c.answer);
  }
  EXPECT_EQ(reviews_text(), before);

  // The blanks around the name are trimmed before the leg is looked up. The outstanding lenses are
  // listed in the order of the run, not in the order of completion.
  EXPECT_EQ(call("korvane_complete_review_run", {{"review_id", "rev-3"}, {"lens", " security "}}),
            ok("The security leg of review run rev-3 completed. Still outstanding: performance, refactor."));
  EXPECT_EQ(call("korvane_complete_review_run", {{"review_id", "rev-3"}, {"lens", "refactor"}}),
            ok("The refactor leg of review run rev-3 completed. Still outstanding: performance."));
  // Two of three legs are done, with performance still running, so the run must neither settle nor
  // receive its fallback report yet.
  EXPECT_EQ(stored_run("rev-3").status, records::ReviewRunStatus::running);
  EXPECT_FALSE(stored_run("rev-3").report);

  // A run without legs has nothing to wait for: it completes on the first call, and the lens given
  // is not checked against anything.
  const ToolAnswer no_legs = call("korvane_complete_review_run", {{"review_id", "rev-0"}, {"lens", "ignored"}});
  EXPECT_EQ(no_legs, ok("Review run rev-0 completed at " + *stored_run("rev-0").completed_at + "."));
}

// Each of the two agents finishes its own leg of the same run at about the same time. If both read
// the run before either wrote it, one completion would be lost or neither would see itself as
// last. Several rounds give such an overlap more chances to appear.
TEST_F(ReviewRunsTest, TwoLensesFinishingAtOnceSettleTheRunExactlyOnce) {
  constexpr int kRounds = 8;
  std::vector<records::Review> runs;
  for (int round = 0; round < kRounds; ++round)
    runs.push_back(run("rev-" + std::to_string(round), {"security", "performance"}));
  // All eight runs share one store, so every completion also has to preserve the runs of the other
  // rounds.
  store_runs(runs);
  for (int round = 0; round < kRounds; ++round) {
    const std::string id = "rev-" + std::to_string(round);
    // Sized before the threads start, and each thread writes only its own element, so the answers
    // need no lock. An element stays empty if its thread gets no answer.
    std::vector<std::string> answers(2);
    std::vector<std::thread> lenses;
    for (int i = 0; i < 2; ++i) {
      // The index is captured by value because the loop moves on while the thread runs; the rest
      // is captured by reference and outlives the threads, which are joined within the round.
      lenses.emplace_back([&, i] {
        const std::string lens = i ? "security" : "performance";
        agent_tokens::AgentBinding binding{std::nullopt, "review-run", "review-" + lens};
        // The token is bound to this run and this lens, so the two threads act as two separate
        // agents and not as the orchestrator connected in SetUp.
        binding.review_id = id;
        binding.lens = lens;
        auto token = server_->agent_tokens()->issue(std::move(binding));
        const std::string bearer = "Bearer " + *token;
        SseClient client(server_->port(), "role=agent&stage=review-run", bearer);
        const json request = {
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params", {{"name", "korvane_complete_review_run"}, {"arguments", {{"review_id", id}, {"lens", lens}}}}}};
        // The post only reports acceptance with 202; the tool's answer arrives on the stream.
        // Leaving early keeps this answer empty, and the counts below then fail, since one
        // remaining answer cannot satisfy both.
        if (post_message(server_->port(), client.session_id(), request.dump(), bearer).status != 202) return;
        if (auto answer = client.next_message()) answers[i] = json::parse(*answer)["result"]["content"][0]["text"];
      });
    }
    // Both threads must be finished before their answers are read.
    for (auto& lens : lenses) lens.join();
    SCOPED_TRACE(answers[0] + " / " + answers[1]);
    // Whichever leg comes second must settle the run. Two settled answers would mean it was closed
    // twice, and none would mean that each agent thought the other was still working.
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const std::string& a) { return a.find("settled as Completed") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const std::string& a) { return a.find("Still outstanding: ") != std::string::npos; }),
              1);
  }
  // The answers alone could be right while a write was lost, so the stored runs are checked too,
  // after all rounds are over.
  for (const auto& settled : stored_runs()) {
    EXPECT_EQ(settled.status, records::ReviewRunStatus::completed);
    EXPECT_TRUE(settled.report);
  }
}

TEST_F(ReviewRunsTest, ReportSummariesAreCheckedInCharactersAfterTrimming) {
  store_runs({run("rev-1", {"security"})});
  // Each é is two bytes in UTF-8, so this text is 2000 characters but 4000 bytes. A limit counted
  // in bytes would refuse it.
  std::string multibyte;
  for (int i = 0; i < 2000; ++i) multibyte += "é";
  struct Case {
    json arguments;
    ToolAnswer answer;
  };
  // The first row is one character over the limit. The last has four blanks around 2000
  // characters, 2004 in all, and passes only if trimming comes before counting. The row of white
  // space shows that the check for an empty summary also follows trimming.
  for (const auto& c : std::vector<Case>{
           {{{"review_id", "rev-1"}, {"summary", std::string(2001, 'a')}},
            error("A review report summary must be at most 2000 characters — it is the opener, not the full report. "
                  "Shorten it and resubmit.")},
           {{{"review_id", "rev-1"}, {"summary", " \n\t "}},
            error("A review report summary must not be empty. Write a short plain-language opener and resubmit.")},
           {{{"review_id", "rev-1"}}, error("Missing required argument: summary")},
           {{{"review_id", "rev-2"}, {"summary", "x"}}, error("Review not found: rev-2")},
           {{{"review_id", "rev-1"}, {"summary", "  " + multibyte + "  "}},
            ok("Report summary stored for review run rev-1. It now opens the run's report.")},
       }) {
    // The long summaries would flood the failure output, so the trace keeps only the first 80
    // bytes.
    SCOPED_TRACE(c.arguments.dump().substr(0, 80));
    EXPECT_EQ(call("korvane_submit_review_report", c.arguments), c.answer);
  }
  EXPECT_EQ(stored_run("rev-1").report->summary, multibyte);
}

TEST_F(ReviewRunsTest, APlanIsCheckedAndHandedToTheBuilder) {
  // The planner's token is bound to plan-7, the same id that the submitted plan carries.
  agent_tokens::AgentBinding planner{std::nullopt, "review-planner", "review-planner"};
  planner.plan_id = "plan-7";
  connect_bound(std::move(planner));
  // This plan is valid as it stands. Each refused case replaces one member of it, so the error can
  // only come from that member, and the untouched plan is submitted at the end.
  const json plan = {{"planId", "plan-7"},
                     {"scope", {{"kind", "paths"}, {"paths", {"src/auth"}}}},
                     {"lenses", {"security", "refactor"}},
                     {"restatement", "Check the login code."}};
  struct Case {
    json change;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {{{"lenses", json::array()}}, "A review plan must select at least one lens."},
           {{{"lenses", {"security", "style"}}},
            "Unknown review lens 'style'. It must be one of the fixed lenses: security, performance, architecture, "
            "refactor."},
           {{{"scope", {{"kind", "cell"}, {"lens", "security"}, {"area", "auth"}}}},
            "Cannot validate the area key 'auth': no review taxonomy exists yet. Run the curator bootstrap to generate "
            "the area map, then retry."},
           {{{"restatement", 5}}, "Invalid review plan: invalid type: integer `5`, expected a string"},
       }) {
    SCOPED_TRACE(c.change.dump());
    // update replaces top-level members whole: the cell scope takes the place of the paths scope
    // and does not mix with it.
    json arguments = plan;
    arguments.update(c.change);
    EXPECT_EQ(call("korvane_submit_review_plan", arguments), error(c.answer));
  }
  // The refused plans must not have reached the builder in either way, neither as an event nor as
  // a plan waiting in the state. This also makes the single event expected further down
  // attributable to the accepted plan.
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(state_->take_submitted_review_plan("plan-7"));

  EXPECT_EQ(call("korvane_submit_review_plan", plan),
            ok("Review plan plan-7 accepted with 2 lens(es). The builder confirms and edits it before any review "
               "starts."));
  EXPECT_TRUE(state_->take_submitted_review_plan("plan-7"));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].event, "korvane:review-plan-changed");
  // Both sides are parsed before they are compared, so the order of members in the payload does
  // not matter.
  EXPECT_EQ(json::parse(events()[0].payload_json),
            json::parse(R"({"planId":"plan-7","status":"completed","plan":{"planId":"plan-7",
              "scope":{"kind":"paths","paths":["src/auth"]},"lenses":["security","refactor"],
              "restatement":"Check the login code."}})"));
  // An accepted plan starts nothing: it is handed over through the state and an event, and the
  // review store's folder is not even created.
  EXPECT_FALSE(std::filesystem::exists(reviews::reviews_folder(project_.path())));
}

// Follows one map through three accepted submissions, with a group of refused ones after the
// first. Areas are matched by key, so a name may change while the area keeps its place.
TEST_F(ReviewRunsTest, TheCuratorsAreasAreMergedIntoTheMapUnderStableKeys) {
  connect_as("matrix-curation", std::nullopt, "matrix-curator");
  const json first = {
      {"areas",
       {{{"key", "auth"}, {"name", "Auth"}, {"paths", {"src/auth"}}},
        {{"key", "billing"}, {"name", "Billing"}, {"paths", {"src/billing"}}},
        {{"key", "ui"}, {"name", "UI"}, {"paths", {"frontend"}}, {"excludedLenses", {"performance"}}}}}};
  // The answer is a sentence with the counts, a blank line, and then the outcome as JSON. The map
  // starts out empty, so all three areas count as added.
  EXPECT_EQ(call("korvane_submit_taxonomy", first),
            ok("Taxonomy submission merged: added 3, retired 0, reactivated 0, updated 0, unchanged 0. The map now "
               "has 3 area(s).\n\n" +
               reviews::serialize_taxonomy_merge_outcome({.added = {{"auth", "Auth", std::nullopt},
                                                                    {"billing", "Billing", std::nullopt},
                                                                    {"ui", "UI", std::nullopt}}})));
  const auto status = json::parse(support::read_text(korvane() / "reviews" / "curator" / "status.json"));
  EXPECT_EQ(status["submissionRecorded"], true);
  EXPECT_EQ(status["mergeSummary"], "added 3, retired 0, reactivated 0, updated 0, unchanged 0");

  // Kept to prove that none of the refused submissions below touches the map.
  const std::string map_before = support::read_text(korvane() / "reviews" / "taxonomy.json");
  struct Case {
    json arguments;
    std::string answer;
  };
  // One bad area refuses the whole submission: the blank key comes after a valid area named fine,
  // and that one is not merged either. A key of blanks counts as empty.
  for (const auto& c : std::vector<Case>{
           {{{"areas", {{{"key", "auth"}, {"name", "A"}}, {{"key", "auth"}, {"name", "B"}}}}},
            "Invalid taxonomy proposal: duplicate area key 'auth'. Each area key must be unique within a submission."},
           {{{"areas", json::array()}},
            "Invalid taxonomy proposal: the area list is empty. Propose at least one area (on a tiny repo, a single "
            "whole-project area)."},
           {{{"areas", {{{"key", ""}, {"name", "A"}}}}}, "Invalid taxonomy proposal: an area has an empty key."},
           {{{"areas", {{{"key", "fine"}, {"name", "F"}}, {{"key", "   "}, {"name", "A"}}}}},
            "Invalid taxonomy proposal: an area has an empty key."},
           {{{"areas", {{{"key", "a"}, {"name", "A"}, {"excludedLenses", {"style"}}}}}},
            "Invalid taxonomy proposal: area 'a' excludes unknown lens 'style'. Exclusions must name one of the fixed "
            "lenses: security, performance, architecture, refactor."},
           {{{"areas", {{{"key", "a"}}}}}, "Invalid taxonomy proposal: missing field `name`"},
       }) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call("korvane_submit_taxonomy", c.arguments), error(c.answer));
  }
  EXPECT_EQ(support::read_text(korvane() / "reviews" / "taxonomy.json"), map_before);

  // Retire one, rename one, leave one out, add one; then bring the retired one back.
  ASSERT_FALSE(call("korvane_submit_taxonomy",
                    {{"areas",
                      {{{"key", "auth"}, {"name", "Auth"}, {"paths", {"src/auth"}}, {"status", "retired"}},
                       {{"key", "billing"}, {"name", "Payments"}, {"paths", {"src/billing"}}},
                       {{"key", "docs"}, {"name", "Docs"}, {"paths", {"docs"}}}}}})
                   .is_error);
  // Before this call the map holds auth (retired), billing, ui and docs. Sending auth without a
  // status reactivates it, docs counts as updated, and the two areas left out are kept and counted
  // as unchanged: 1 + 1 + 2 makes the 4 areas.
  const ToolAnswer back =
      call("korvane_submit_taxonomy", {{"areas",
                                        {{{"key", "auth"}, {"name", "Auth"}, {"paths", {"src/auth"}}},
                                         {{"key", "docs"}, {"name", "Docs"}, {"paths", {"docs"}}}}}});
  // docs is resubmitted as it stands and still counts as updated; billing and ui are left out.
  EXPECT_TRUE(
      back.text.starts_with("Taxonomy submission merged: added 0, retired 0, reactivated 1, updated 1, "
                            "unchanged 2. The map now has 4 area(s).\n\n"))
      << back.text;
  // Skips the counting sentence and the two line breaks, which leaves the JSON outcome.
  const json report = json::parse(back.text.substr(back.text.find("\n\n") + 2));
  EXPECT_EQ(report["reactivated"], json::parse(R"([{"key":"auth","name":"Auth"}])"));
  EXPECT_EQ(report["unchanged"], 2);
  auto map = records::parse_taxonomy(support::read_text(korvane() / "reviews" / "taxonomy.json"));
  ASSERT_TRUE(map);
  ASSERT_EQ(map->areas.size(), 4u);
  EXPECT_EQ(map->lenses, records::empty_taxonomy().lenses);
  // Areas keep the order in which they first entered the map: auth, billing and ui from the first
  // submission, docs from the second. Retiring and reactivating auth did not move it.
  EXPECT_EQ(map->areas[0].key, "auth");
  EXPECT_EQ(map->areas[0].status, records::AreaStatus::active);
  EXPECT_FALSE(map->areas[0].retired_at);
  EXPECT_EQ(map->areas[1].name, "Payments");
  // ui was sent only once, so its exclusion must have survived two merges that did not mention it.
  EXPECT_EQ(map->areas[2].excluded_lenses, std::vector<std::string>{"performance"});
  EXPECT_EQ(map->areas[3].key, "docs");
}

TEST_F(ReviewRunsTest, ASettledRunStampsTheCoverageOfTheAreasItsScopeReaches) {
  connect_as("matrix-curation", std::nullopt, "matrix-curator");
  ASSERT_FALSE(call("korvane_submit_taxonomy",
                    {{"areas",
                      {{{"key", "auth"}, {"name", "Auth"}, {"paths", {"src/auth"}}},
                       {{"key", "ui"}, {"name", "UI"}, {"paths", {"frontend"}}, {"excludedLenses", {"performance"}}}}}})
                   .is_error);
  records::Review paths_run = run("rev-p", {"security", "performance"});
  // Replaces the freeform scope that run() sets. The first path is a file below auth's src/auth;
  // the second is ui's own folder, written with a trailing slash that the area's path does not
  // have.
  paths_run.scope = records::ScopePaths{{"src/auth/login.cpp", "frontend/"}};
  store_runs({paths_run});
  // The map had to be submitted as the curator; the legs are completed as the orchestrator, who is
  // not tied to one lens.
  connect_as_orchestrator();
  ASSERT_FALSE(call("korvane_complete_review_run", {{"review_id", "rev-p"}, {"lens", "security"}}).is_error);
  // This second leg settles the run, and the coverage file is read only after it. Two lenses over
  // two reached areas give four cells.
  ASSERT_FALSE(call("korvane_complete_review_run", {{"review_id", "rev-p"}, {"lens", "performance"}}).is_error);

  auto cells = records::parse_coverage_cells(support::read_text(korvane() / "reviews" / "coverage.json"));
  ASSERT_TRUE(cells);
  std::vector<std::string> stamped;
  for (const auto& cell : *cells) {
    stamped.push_back(cell.area + "/" + cell.lens);
    EXPECT_EQ(cell.last_review_id, "rev-p");
    // All cells carry the completion time of the run, not the times at which the single legs
    // ended.
    EXPECT_EQ(cell.last_reviewed_at, *stored_run("rev-p").completed_at);
  }
  // Lenses outside, areas inside; an area's excluded lenses play no part in stamping.
  EXPECT_EQ(stamped, (std::vector<std::string>{"auth/security", "ui/security", "auth/performance", "ui/performance"}));
}

}  // namespace
}  // namespace korvane::mcp::testing
