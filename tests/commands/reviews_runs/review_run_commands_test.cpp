// The two review-run commands as the front end calls them: answers and
// refusals in their JSON forms, and the listing's sweep of runs left running
// without agents (after a restart), which only touches this device's runs.
#include <memory>
#include <mutex>

#include "commands/reviews/runs/review_run_commands.h"
#include "platform/process_values/process_values.h"
#include "reviews/agents/review_agents_fixture.h"

namespace korvane::commands {
namespace {

using records::ReviewRunStatus;
using review_agents::testing::ReviewAgentsTest;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Exercises the listing and starting of review runs through their dispatcher, with replies parsed
// into this struct. invoke bridges the asynchronous reply: it dispatches, polls until an answer is
// stored, and returns a copy. The sweep test saves runs in chosen states, lists them once and
// checks which were settled. It then waits for the summariser that the listing started. The start
// test uses a scope that launches no sessions, then goes through the refusals.
struct Answer {
  bool ok = false;
  json value;
};

class ReviewRunCommands : public ReviewAgentsTest {
 protected:
  // Makes an asynchronous command look like a plain call. A dispatch that is not handled, or an
  // answer that does not come in time, fails the test but still returns a value.
  Answer invoke(const std::string& command, const json& args = json::object()) {
    struct Slot {
      std::mutex mutex;
      std::optional<Answer> answer;
    };
    // Shared between this call and the reply, so a reply that comes after the wait has given up
    // still writes to live memory.
    auto slot = std::make_shared<Slot>();
    platform::InvokeRequest request{command, args.dump()};
    platform::InvokeReply reply = [slot](bool ok, std::string text) {
      std::lock_guard held(slot->mutex);
      slot->answer = Answer{ok, json::parse(text)};
    };
    EXPECT_TRUE(dispatch_review_run_command(app_, request, reply));
    // The lock is taken anew for each poll and let go in between; holding it throughout would keep
    // the reply from storing its answer.
    EXPECT_TRUE(support::eventually([&] {
      std::lock_guard held(slot->mutex);
      return slot->answer.has_value();
    }));
    std::lock_guard held(slot->mutex);
    // After a timeout the slot is empty, so a refused answer with a marker text is returned
    // instead of reading an empty optional.
    return slot->answer.value_or(Answer{false, "(no answer)"});
  }

  // Builds a run that the store shows as running, whatever its legs say. An owner of nullopt
  // stands for a run with no device recorded.
  static records::Review running_run(std::string id, std::vector<std::string> lenses,
                                     std::vector<records::ReviewLeg> legs, std::optional<std::string> owner) {
    records::Review run;
    run.id = std::move(id);
    run.scope = records::ScopePaths{{"src"}};
    run.lenses = std::move(lenses);
    run.status = ReviewRunStatus::running;
    run.created_at = "2026-01-05T10:00:00Z";
    run.started_at = "2026-01-05T10:00:01Z";
    run.legs = std::move(legs);
    run.owner_device = std::move(owner);
    return run;
  }
  static records::ReviewLeg leg(std::string lens, ReviewRunStatus status) {
    return records::ReviewLeg{.lens = std::move(lens), .status = status};
  }
  // Returns a pointer into the given array, or nullptr when the id is absent. The pointer is valid
  // only while that array lives, so callers keep the listing in a local.
  static const json* run_in(const json& runs, const std::string& id) {
    for (const auto& run : runs)
      if (run["id"] == id) return &run;
    return nullptr;
  }
};

TEST_F(ReviewRunCommands, ListingWithoutAnyRunsAnswersAnEmptyArray) {
  // Confirms the starting point: there is no store file at all, which is a different case from an
  // empty one.
  EXPECT_FALSE(fs::exists(reviews::reviews_folder(root_) / "reviews.jsonl"));
  const Answer listed = invoke("list_reviews");
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(listed.value, json::array());
}

TEST_F(ReviewRunCommands, TheListingSweepsOnlyThisDevicesRunsThatLostTheirAgents) {
  const std::string here = local_device_id().value_or("");
  // An empty device id would leave the runs below without a real owner, so the test stops here.
  ASSERT_FALSE(here.empty());
  const std::string elsewhere = "01ELSEWHEREDEVICE000000000";
  // RUN-LEFT has no owner and RUN-NO-LEGS belongs to this device; neither has live agents, so both
  // are swept. RUN-ELSEWHERE is spared by its owner. RUN-LIVE is spared by the entry put into
  // active_review_runs just below, although its stored leg is running like RUN-LEFT's.
  ASSERT_TRUE(reviews::save_reviews(
      root_, {running_run("RUN-LEFT", {"security", "performance"},
                          {leg("security", ReviewRunStatus::completed), leg("performance", ReviewRunStatus::running)},
                          std::nullopt),
              running_run("RUN-ELSEWHERE", {"security"}, {leg("security", ReviewRunStatus::running)}, elsewhere),
              running_run("RUN-NO-LEGS", {}, {}, here),
              running_run("RUN-LIVE", {"refactor"}, {leg("refactor", ReviewRunStatus::running)}, here)}));
  (*state_->active_review_runs.lock())["RUN-LIVE"] = {{"refactor", ""}};
  // Scripted before the listing, because the listing itself starts the summariser for RUN-LEFT.
  script(
      "summary",
      json::array({tool("korvane_submit_review_report", {{"review_id", "{review_id}"}, {"summary", "Quiet week."}})}));

  const Answer listed = invoke("list_reviews");
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  ASSERT_EQ(listed.value.size(), 4u);

  // The run left behind settles as completed, with its fallback report, and its summariser starts.
  const json* left = run_in(listed.value, "RUN-LEFT");
  ASSERT_NE(left, nullptr);
  // One completed leg is enough for the run to count as completed, even though the leg that lost
  // its agent is marked failed. RUN-NO-LEGS, with no completed lens, ends as failed.
  EXPECT_EQ((*left)["status"], "completed");
  EXPECT_EQ((*left)["legs"][1]["status"], "failed");
  EXPECT_EQ((*left)["report"]["source"], "fallback");
  EXPECT_EQ((*left)["report"]["summary"],
            "Codebase health this week: nothing to flag — security completed and reported no findings. performance "
            "did not finish, so that coverage is missing from this run.");
  // The listing answers with the fallback text at once, and the summariser replaces it later. The
  // stored run is therefore polled, not the reply already received.
  EXPECT_TRUE(support::eventually([&] {
    auto run = run_of("RUN-LEFT");
    return run && run->report && run->report->summary == "Quiet week.";
  })) << "the swept run's summariser never reported";

  // Another device's run is that device's to settle; a live run is left alone.
  EXPECT_EQ((*run_in(listed.value, "RUN-ELSEWHERE"))["status"], "running");
  EXPECT_FALSE(run_in(listed.value, "RUN-ELSEWHERE")->contains("report"));
  EXPECT_EQ((*run_in(listed.value, "RUN-LIVE"))["status"], "running");
  const json* no_legs = run_in(listed.value, "RUN-NO-LEGS");
  EXPECT_EQ((*no_legs)["status"], "failed");
  EXPECT_EQ((*no_legs)["report"]["summary"],
            "Codebase health this week: this review produced nothing — no lens completed.");

  // The RUN-LIVE entry was put in by hand, so it is taken out again before the fixture is torn
  // down.
  state_->active_review_runs.lock()->clear();
}

TEST_F(ReviewRunCommands, StartingARunAnswersItsIdAndSessionsOrTheRefusal) {
  // A scope for which no session is started: the answer's sessions array is empty and the run is
  // already completed when read back, so no agent script is needed.
  const json nothing_to_review = {{"kind", "paths"}, {"paths", {"docs/none"}}};
  const Answer started = invoke("start_review_run", {{"scope", nothing_to_review},
                                                     {"lenses", {"security", "refactor"}},
                                                     {"trigger", "manual"},
                                                     {"lensHead", nullptr}});
  ASSERT_TRUE(started.ok) << started.value.dump();
  ASSERT_TRUE(started.value.is_object());
  // Exactly two keys, reviewId and sessions; a field added to the answer would fail here.
  EXPECT_EQ(started.value.size(), 2u);
  EXPECT_EQ(started.value["sessions"], json::array());
  auto run = run_of(started.value["reviewId"].get<std::string>());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, ReviewRunStatus::completed);

  // An empty list decodes and is refused by the rule that a run needs a lens. Leaving the key out,
  // further below, is refused during decoding with another text.
  const Answer no_lens =
      invoke("start_review_run", {{"scope", nothing_to_review}, {"lenses", json::array()}, {"trigger", "due"}});
  EXPECT_FALSE(no_lens.ok);
  EXPECT_EQ(
      no_lens.value,
      "A review run needs at least one lens. Pass one or more of: security, performance, architecture, refactor.");

  const Answer bad_trigger =
      invoke("start_review_run", {{"scope", nothing_to_review}, {"lenses", {"security"}}, {"trigger", "weekly"}});
  EXPECT_FALSE(bad_trigger.ok);
  // The prefix names the argument and the command, and the rest of the decoder's message is left
  // open.
  EXPECT_TRUE(bad_trigger.value.get<std::string>().starts_with("invalid args `trigger` for command `start_review_run`"))
      << bad_trigger.value;

  const Answer missing = invoke("start_review_run", {{"scope", nothing_to_review}, {"trigger", "manual"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `lenses` for command `start_review_run`: command start_review_run missing "
            "required key lenses");

  ASSERT_TRUE(state_->clear_repo_path());
  // Both commands get the same complete arguments, so neither can be refused for a missing key
  // before the closed project is noticed.
  for (const std::string command : {"list_reviews", "start_review_run"}) {
    const Answer closed =
        invoke(command, {{"scope", nothing_to_review}, {"lenses", {"security"}}, {"trigger", "manual"}});
    EXPECT_FALSE(closed.ok) << command;
    EXPECT_EQ(closed.value, "No repository path set. Open a repository first.") << command;
  }
}

TEST_F(ReviewRunCommands, OtherCommandsAreNotThisAreas) {
  platform::InvokeRequest request{"list_findings", "{}"};
  // Returning false is not enough: the dispatcher must also leave the reply alone, so that another
  // area can answer it. Any call to it fails the test.
  platform::InvokeReply reply = [](bool, std::string) { ADD_FAILURE() << "answered another area's command"; };
  EXPECT_FALSE(dispatch_review_run_command(app_, request, reply));
}

}  // namespace
}  // namespace korvane::commands
