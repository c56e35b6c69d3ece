// Review runs and their legs in reviews.jsonl on a real project folder: the
// moves a run and a leg may make, settling when the last leg ends, and the
// reviewed base. Coverage needs a taxonomy, which these runs' freeform scope
// never reaches, so settling here writes no coverage.json.
#include <gtest/gtest.h>

#include <set>

#include "base/ascii_case.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"
#include "support/temp_folder.h"

namespace korvane::reviews {
namespace {

using records::ReviewRunStatus;
using S = ReviewRunStatus;

// Each test runs on a fixture object of its own, and so in its own project folder. The helpers
// return a value, which rules out ASSERT macros in them: on failure they record it and hand back
// an empty record, and the test goes on.
class ReviewRuns : public ::testing::Test {
 protected:
  records::Review create(std::vector<std::string> lenses = {"security", "performance"}) {
    auto run = create_review_run(root(), records::ScopeFreeform{"everything"}, std::move(lenses),
                                 records::ReviewTrigger::manual);
    EXPECT_TRUE(run) << run.error();
    return run ? *run : records::Review{};
  }
  // The run is moved before its legs, and the result is read back from the file because the record
  // from create() predates these moves and would still say pending.
  records::Review running(std::vector<std::string> lenses = {"security", "performance"}) {
    auto run = create(lenses);
    EXPECT_TRUE(transition_review_run(root(), run.id, S::running));
    for (const auto& lens : lenses) EXPECT_TRUE(transition_review_leg(root(), run.id, lens, S::running));
    return stored(run.id);
  }
  // Reads the whole file again on each call, so a comparison with the result checks what was
  // written and not only what a call returned.
  records::Review stored(const std::string& id) {
    auto runs = load_reviews(root());
    EXPECT_TRUE(runs) << runs.error();
    for (const auto& run : runs.value_or(std::vector<records::Review>{}))
      if (run.id == id) return run;
    ADD_FAILURE() << "no run " << id;
    return {};
  }
  const std::filesystem::path& root() const { return folder_.path(); }

  support::TempFolder folder_;
};

TEST_F(ReviewRuns, ANewRunIsPendingWithOnePendingLegPerLensAndIdsDoNotRepeat) {
  const auto run = create({"security", "refactor"});
  EXPECT_EQ(run.status, S::pending);
  ASSERT_EQ(run.legs.size(), 2u);
  EXPECT_EQ(run.legs[0].lens, "security");
  EXPECT_EQ(run.legs[1].status, S::pending);
  EXPECT_FALSE(run.started_at || run.completed_at || run.report || run.reviewed_commit);
  EXPECT_EQ(run.id.size(), 26u);
  EXPECT_EQ(run.id, ascii_upper(run.id));
  std::set<std::string> ids{run.id};
  // Twenty more runs and the first make 21 ids; the set drops repeats, so one shared id would
  // leave 20.
  for (int i = 0; i < 20; ++i) ids.insert(create().id);
  EXPECT_EQ(ids.size(), 21u) << "runs created in the same millisecond share an id";
  EXPECT_EQ(stored(run.id), run);
}

TEST_F(ReviewRuns, RunMovesFollowTheirRulesAndNeverOverwriteAStamp) {
  // The moves in path are made first and must succeed; refused is then tried from where they end.
  // An empty path starts from pending.
  struct Case {
    std::vector<S> path;
    S refused;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, S::completed, "Invalid review transition: Pending -> Completed"},
      {{}, S::pending, "Invalid review transition: Pending -> Pending"},
      {{S::running}, S::running, "Invalid review transition: Running -> Running"},
      {{S::running, S::completed}, S::failed, "Invalid review transition: Completed -> Failed"},
      {{S::cancelled}, S::running, "Invalid review transition: Cancelled -> Running"},
  };
  for (const auto& c : cases) {
    // Every case needs a new run, since a completed or cancelled one would refuse the next case's
    // path.
    const auto run = create();
    for (S step : c.path) ASSERT_TRUE(transition_review_run(root(), run.id, step));
    // Taken after the path and before the refused move, so comparing whole records also catches a
    // changed time stamp, not just a changed status.
    const auto before = stored(run.id);
    auto refused = transition_review_run(root(), run.id, c.refused);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.text);
    EXPECT_EQ(stored(run.id), before) << "a refused move wrote";
  }
  const auto run = create();
  const auto started = transition_review_run(root(), run.id, S::running);
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->started_at);
  EXPECT_FALSE(started->completed_at);
  const auto failed = transition_review_run(root(), run.id, S::failed);
  ASSERT_TRUE(failed);
  // Ending the run adds completed_at and must leave the earlier started_at as it was.
  EXPECT_EQ(failed->started_at, started->started_at);
  EXPECT_TRUE(failed->completed_at);
  EXPECT_EQ(transition_review_run(root(), "NOPE", S::running).error(), "Review not found: NOPE");
}

TEST_F(ReviewRuns, LegsSettleTheRunWhenTheLastOneEnds) {
  // One completed leg: the run completes; every leg failed: the run fails.
  auto run = running();
  auto first = complete_review_leg(root(), run.id, "security");
  ASSERT_TRUE(first) << first.error();
  // The performance leg is still running, so the run stays open. Once that leg ends, no leg is
  // left and the same call that ends it settles the run.
  EXPECT_FALSE(first->settled_now);
  EXPECT_EQ(first->run.status, S::running);
  auto second = fail_review_leg(root(), run.id, "performance");
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->settled_now);
  // One leg completed and one failed: a single completed leg is enough for the run to count as
  // completed.
  EXPECT_EQ(second->run.status, S::completed);
  EXPECT_TRUE(second->run.completed_at);
  EXPECT_EQ(stored(run.id).status, S::completed);

  // The run has settled by now, yet the refusal names the leg and its own move, not the state of
  // the run.
  auto again = complete_review_leg(root(), run.id, "security");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Invalid review leg transition for 'security': Completed -> Completed");

  // A second run is needed for the case with no completed leg, because the first one has already
  // settled.
  auto lost = running();
  ASSERT_TRUE(fail_review_leg(root(), lost.id, "security"));
  auto last = fail_review_leg(root(), lost.id, "performance");
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->settled_now);
  EXPECT_EQ(last->run.status, S::failed);

  // A lens without a leg gets its own error even on a settled run. The message lists the run's
  // lenses in the order they were given at creation.
  auto missing = complete_review_leg(root(), lost.id, "refactor");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Review " + lost.id + " has no 'refactor' leg. Its lenses are: security, performance.");
}

TEST_F(ReviewRuns, APendingRunNeverSettlesAndAPendingLegMayEndAtOnce) {
  // create() and not running(): the run itself never leaves pending, which is what keeps it from
  // settling below.
  const auto run = create();
  auto failed = fail_review_leg(root(), run.id, "security");
  ASSERT_TRUE(failed);
  const auto leg = failed->run.legs[0];
  EXPECT_EQ(leg.status, S::failed);
  EXPECT_TRUE(leg.completed_at);
  // The leg went straight from pending to failed, so it has an end time without a start time. Code
  // that works out how long a leg took must allow for that.
  EXPECT_FALSE(leg.started_at);
  auto last = complete_review_leg(root(), run.id, "performance");
  ASSERT_TRUE(last);
  // Both legs have ended, one failed and one completed, which would settle a running run as
  // completed.
  EXPECT_FALSE(last->settled_now);
  EXPECT_EQ(stored(run.id).status, S::pending);
}

TEST_F(ReviewRuns, TheReviewedBaseIsTrimmedAndABlankBranchClearsIt) {
  const auto run = create();
  auto stamped = stamp_reviewed_base(root(), run.id, "  abc123 \n", std::string_view(" main "));
  ASSERT_TRUE(stamped) << stamped.error();
  EXPECT_EQ(stamped->reviewed_commit, "abc123");
  EXPECT_EQ(stamped->reviewed_branch, "main");
  // A branch of spaces counts as no branch, so the "main" stored by the first stamp is removed and
  // not kept beside the new commit.
  auto cleared = stamp_reviewed_base(root(), run.id, "def456", std::string_view("   "));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->reviewed_commit, "def456");
  EXPECT_FALSE(cleared->reviewed_branch);
  // A blank commit is refused before the file is read: an unknown id does not matter.
  EXPECT_EQ(stamp_reviewed_base(root(), "NOPE", " \t", std::nullopt).error(), "A reviewed commit cannot be blank.");
}

TEST_F(ReviewRuns, ASecondReportReplacesTheFirst) {
  const auto run = create();
  ASSERT_TRUE(store_review_report(root(), run.id, "first", records::ReviewReportSource::fallback));
  // The spaces around this summary must survive: unlike the reviewed commit and branch, the report
  // text is stored as given. The source is replaced along with it.
  auto second = store_review_report(root(), run.id, " second ", records::ReviewReportSource::agent);
  ASSERT_TRUE(second);
  ASSERT_TRUE(stored(run.id).report);
  EXPECT_EQ(stored(run.id).report->summary, " second ");
  EXPECT_EQ(stored(run.id).report->source, records::ReviewReportSource::agent);
}

}  // namespace
}  // namespace korvane::reviews
