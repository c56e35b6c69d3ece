// A finding's life cycle on a real store: the whole transition table, one
// finding moved through every allowed move (and refused ones) with its
// history, the reason rules, re-validations, and the two queries.
#include "findings_fixture.h"

#include <array>
#include <set>
#include <utility>

#include "base/utf8.h"
#include "base/codec/record.h"
#include "reviews/store/finding_ledger.h"
#include "reviews/store/finding_lifecycle.h"

namespace korvane::reviews::testing {
namespace {

using LifecycleStatus = records::FindingStatus;
// Drives findings through their status changes on disk and compares both the returned record and
// the stored file with what the move should leave. The array feeds the table test, which tries all
// 6 * 6 = 36 pairs; a status missing here would go untested there. The other tests start from
// findings saved by the fixture, change them through apply_finding_transition or
// record_finding_validation, and read them back. The query test changes nothing and checks which
// stored findings each filter keeps.
constexpr std::array<LifecycleStatus, 6> kAllStatuses{LifecycleStatus::open,     LifecycleStatus::dismissed,
                                                      LifecycleStatus::wont_fix, LifecycleStatus::task_created,
                                                      LifecycleStatus::shipped,  LifecycleStatus::verified};

class FindingLifecycleTest : public ReviewStoreFolderTest {
 protected:
  // Acts on F1 unless told otherwise, so a test has to store a finding of that id first.
  Result<records::Finding> move(LifecycleStatus to, std::optional<std::string> reason = std::nullopt,
                                std::optional<std::string> actor = std::nullopt, const std::string& id = "F1") {
    return apply_finding_transition(root(), id, to, std::move(reason), std::move(actor));
  }
};

TEST_F(FindingLifecycleTest, TheTableAllowsExactlyItsMoves) {
  const std::set<std::pair<LifecycleStatus, LifecycleStatus>> allowed = {
      {LifecycleStatus::open, LifecycleStatus::dismissed},
      {LifecycleStatus::open, LifecycleStatus::wont_fix},
      {LifecycleStatus::open, LifecycleStatus::task_created},
      {LifecycleStatus::dismissed, LifecycleStatus::open},
      {LifecycleStatus::wont_fix, LifecycleStatus::open},
      {LifecycleStatus::task_created, LifecycleStatus::open},
      {LifecycleStatus::task_created, LifecycleStatus::dismissed},
      {LifecycleStatus::task_created, LifecycleStatus::wont_fix},
      {LifecycleStatus::task_created, LifecycleStatus::shipped},
      {LifecycleStatus::shipped, LifecycleStatus::open},
      {LifecycleStatus::shipped, LifecycleStatus::verified},
      {LifecycleStatus::verified, LifecycleStatus::open},
  };
  // Staying in the same status is tried as well and is never allowed. With 12 allowed pairs, the
  // other 24 must be refused.
  for (LifecycleStatus from : kAllStatuses)
    for (LifecycleStatus to : kAllStatuses)
      EXPECT_EQ(finding_transition_allowed(from, to), allowed.contains({from, to}))
          << records::finding_status_label(from) << " -> " << records::finding_status_label(to);
}

TEST_F(FindingLifecycleTest, OneFindingThroughEveryAllowedMoveWithItsHistory) {
  // F1 stands between two others, so a rewrite that disturbed a neighbour on either side would
  // show in the comparison at the end.
  store_findings({finding("F0"), finding("F1"), finding("F2")});
  const std::string others_before = codec::to_compact(stored_findings()[0]) + codec::to_compact(stored_findings()[2]);
  struct Step {
    LifecycleStatus to;
    std::optional<std::string> reason;
    std::optional<std::string> refused;  // the refusal text, when the move is refused
  };
  // The steps form one chain: each starts from the status the last accepted step left, so moving
  // or removing one changes what the later ones test. A move outside the table is refused as
  // invalid whether or not it has a reason, as the first two steps show. Leaving open for
  // dismissed or wont_fix needs a reason, as does reopening a dismissed finding, and white space
  // alone does not count as one. Reopening from task_created, shipped or verified needs none. Of
  // the 31 steps 12 are refused, which leaves 19 history entries.
  const std::vector<Step> steps = {
      {LifecycleStatus::shipped, std::nullopt, "Invalid finding transition: Open -> Shipped"},
      {LifecycleStatus::verified, "any", "Invalid finding transition: Open -> Verified"},
      {LifecycleStatus::open, "any", "Invalid finding transition: Open -> Open"},
      {LifecycleStatus::dismissed, std::nullopt, "A reason is required for the finding transition Open -> Dismissed"},
      {LifecycleStatus::dismissed, "  \t ", "A reason is required for the finding transition Open -> Dismissed"},
      {LifecycleStatus::dismissed, "  a false alarm \n", std::nullopt},
      {LifecycleStatus::dismissed, "again", "Invalid finding transition: Dismissed -> Dismissed"},
      {LifecycleStatus::task_created, "x", "Invalid finding transition: Dismissed -> TaskCreated"},
      {LifecycleStatus::open, std::nullopt, "A reason is required for the finding transition Dismissed -> Open"},
      {LifecycleStatus::open, "it came back", std::nullopt},
      {LifecycleStatus::wont_fix, std::nullopt, "A reason is required for the finding transition Open -> WontFix"},
      {LifecycleStatus::wont_fix, "legacy code", std::nullopt},
      {LifecycleStatus::open, "now we care", std::nullopt},
      {LifecycleStatus::task_created, std::nullopt, std::nullopt},
      {LifecycleStatus::verified, std::nullopt, "Invalid finding transition: TaskCreated -> Verified"},
      {LifecycleStatus::open, std::nullopt, std::nullopt},  // reopening a task_created finding needs no reason
      {LifecycleStatus::task_created, std::nullopt, std::nullopt},
      {LifecycleStatus::dismissed, "handled in the task", std::nullopt},
      {LifecycleStatus::open, "reopened", std::nullopt},
      {LifecycleStatus::task_created, std::nullopt, std::nullopt},
      {LifecycleStatus::wont_fix, "out of scope", std::nullopt},
      {LifecycleStatus::open, "in scope again", std::nullopt},
      {LifecycleStatus::task_created, "a reason nobody needed", std::nullopt},
      {LifecycleStatus::shipped, std::nullopt, std::nullopt},
      {LifecycleStatus::task_created, std::nullopt, "Invalid finding transition: Shipped -> TaskCreated"},
      {LifecycleStatus::open, std::nullopt, std::nullopt},
      {LifecycleStatus::task_created, std::nullopt, std::nullopt},
      {LifecycleStatus::shipped, std::nullopt, std::nullopt},
      {LifecycleStatus::verified, std::nullopt, std::nullopt},
      {LifecycleStatus::shipped, std::nullopt, "Invalid finding transition: Verified -> Shipped"},
      {LifecycleStatus::open, std::nullopt, std::nullopt},
  };
  std::vector<records::StatusChange> expected_history;
  // Follows the status the finding should have; a refused step leaves it as it was, so the next
  // entry's from is still right.
  LifecycleStatus current = LifecycleStatus::open;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    const std::string before = text("findings.jsonl");
    auto moved = move(step.to, step.reason, "actor-" + std::to_string(i));
    if (step.refused) {
      ASSERT_FALSE(moved) << "moved to " << records::finding_status_label(step.to);
      EXPECT_EQ(moved.error(), *step.refused);
      EXPECT_EQ(text("findings.jsonl"), before) << "a refused move writes nothing";
      continue;
    }
    ASSERT_TRUE(moved) << moved.error();
    // The reason is stored trimmed: "  a false alarm \n" becomes "a false alarm", and a move
    // without one must show no reason in its history. An optional reason is kept too when given.
    std::optional<std::string> kept;
    if (step.reason && !trim_white_space(*step.reason).empty()) kept = std::string(trim_white_space(*step.reason));
    ASSERT_FALSE(moved->history.empty());
    const records::StatusChange& entry = moved->history.back();
    EXPECT_EQ(entry.from, current);
    EXPECT_EQ(entry.to, step.to);
    EXPECT_EQ(entry.reason, kept);
    EXPECT_EQ(entry.actor, "actor-" + std::to_string(i));
    // Twenty characters is the length of a UTC time in whole seconds, such as
    // 2026-01-01T00:00:00Z.
    EXPECT_EQ(entry.at.size(), 20u) << entry.at;
    // The time comes from the clock and cannot be written down beforehand, so the returned entry,
    // its other fields already checked, becomes the expectation for the history read from disk.
    expected_history.push_back(entry);
    current = step.to;
    EXPECT_EQ(moved->status, current);
  }
  const auto findings = stored_findings();
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[1].status, LifecycleStatus::open);
  EXPECT_EQ(findings[1].history, expected_history);
  EXPECT_EQ(expected_history.size(), 19u);  // all twelve allowed moves among them
  // Nothing but the status and the history changed, and no other finding moved.
  records::Finding untouched = findings[1];
  untouched.status = LifecycleStatus::open;
  untouched.history.clear();
  EXPECT_EQ(untouched, finding("F1"));
  EXPECT_EQ(codec::to_compact(findings[0]) + codec::to_compact(findings[2]), others_before);
  EXPECT_EQ(move(LifecycleStatus::dismissed, "why", std::nullopt, "F404").error(), "Finding not found: F404");
}

TEST_F(FindingLifecycleTest, AnEmptyActorIsKeptAndNoActorLeavesTheKeyOut) {
  store_findings({finding("F1")});
  ASSERT_TRUE(move(LifecycleStatus::task_created, std::nullopt, ""));
  ASSERT_TRUE(move(LifecycleStatus::shipped));
  const std::string line = text("findings.jsonl");
  // The closing brace right after the actor shows that it comes last; no reason key stands between
  // it and the status, since none was given.
  EXPECT_NE(line.find(R"("from":"open","to":"task_created","actor":""})"), std::string::npos) << line;
  // Here the brace follows the status directly, so neither a reason nor an actor was written.
  EXPECT_NE(line.find(R"("from":"task_created","to":"shipped"})"), std::string::npos) << line;
}

TEST_F(FindingLifecycleTest, AValidationIsRecordedAndNeverMovesTheStatus) {
  // The finding starts as dismissed because that is the telling case: even a confirmed validation
  // must not reopen it.
  store_findings({finding("F1", "security", "src/a.cpp", LifecycleStatus::dismissed)});
  auto confirmed = record_finding_validation(root(), "F1", "RUN-2", records::ValidationOutcome::confirmed, "  seen \n");
  ASSERT_TRUE(confirmed) << confirmed.error();
  EXPECT_EQ(confirmed->status, LifecycleStatus::dismissed);
  // Confirming counts as seeing the finding again, so both times are the same; a not_reproduced
  // outcome moves last_validated_at alone.
  EXPECT_EQ(confirmed->last_validated_at, confirmed->last_seen_at);
  EXPECT_EQ(confirmed->last_validation,
            (records::ValidationRecord{*confirmed->last_validated_at, records::ValidationOutcome::confirmed, "RUN-2",
                                       "seen"}));
  // Puts last_seen_at far in the past before the second validation. Both validations may fall in
  // the same second, and then an unwanted update of last_seen_at would look no different from an
  // untouched one.
  ASSERT_TRUE(save_findings(root(), {[&] {
                              records::Finding f = *confirmed;
                              f.last_seen_at = "2020-01-01T00:00:00Z";
                              return f;
                            }()}));
  auto gone = record_finding_validation(root(), "F1", "RUN-3", records::ValidationOutcome::not_reproduced, "   ");
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->last_seen_at, "2020-01-01T00:00:00Z");
  // A note of white space alone is stored as no note, while the one above was trimmed to "seen".
  EXPECT_EQ(gone->last_validation,
            (records::ValidationRecord{*gone->last_validated_at, records::ValidationOutcome::not_reproduced, "RUN-3",
                                       std::nullopt}));
  EXPECT_EQ(gone->status, LifecycleStatus::dismissed);
  EXPECT_TRUE(gone->history.empty());
}

TEST_F(FindingLifecycleTest, QueriesFilterByStatusLensAndARawPrefix) {
  store_findings({finding("A", "security", "src/a.rs"), finding("B", "security", "srcgen/b.rs"),
                  finding("C", "performance", "src/db.rs"),
                  finding("D", "security", "lib/x.rs", LifecycleStatus::dismissed),
                  finding("E", "security", "src/e.rs", LifecycleStatus::wont_fix),
                  finding("F", "security", "src/f.rs", LifecycleStatus::shipped)});
  // Joins the ids into one string, so a comparison checks the order of the results as well as
  // which findings were kept.
  auto ids = [](const Result<std::vector<records::Finding>>& found) {
    std::string out;
    EXPECT_TRUE(found) << found.error();
    if (found)
      for (const auto& f : *found) out += f.id;
    return out;
  };
  struct Case {
    std::optional<LifecycleStatus> status;
    std::optional<std::string> lens;
    std::optional<std::string> prefix;
    std::string kept;
  };
  // An absent filter lets everything through, and the filters given must all match. Lens names are
  // compared with their case, so "Security" finds nothing. The prefix is trimmed and its
  // backslashes become slashes: " src\db " turns into src/db and finds src/db.rs. An empty prefix
  // filters nothing. In the last case src/ shuts out srcgen/b.rs, the lens drops the performance
  // finding and the status drops the wont_fix and shipped ones, which leaves A.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "ABCDEF"}, {LifecycleStatus::open, std::nullopt, std::nullopt, "ABC"},
      {std::nullopt, "security", std::nullopt, "ABDEF"},    {std::nullopt, "Security", std::nullopt, ""},
      {std::nullopt, std::nullopt, "src", "ABCEF"},  // not bound to folders: srcgen/ too
      {std::nullopt, std::nullopt, " src\\db ", "C"},       {std::nullopt, std::nullopt, "", "ABCDEF"},
      {LifecycleStatus::open, "security", "src/", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    EXPECT_EQ(ids(query_findings(root(), c.status, c.lens, c.prefix)), c.kept);
  }
  // Suppressed means dismissed or wont_fix, so the shipped F is not among them. The prefix src
  // then drops D, which lies in lib, and the one performance finding is open, so the last query
  // comes back empty.
  EXPECT_EQ(ids(load_suppressed_findings(root(), std::nullopt, std::nullopt)), "DE");
  EXPECT_EQ(ids(load_suppressed_findings(root(), "security", "src")), "E");
  EXPECT_EQ(ids(load_suppressed_findings(root(), "performance", std::nullopt)), "");
}

}  // namespace
}  // namespace korvane::reviews::testing
