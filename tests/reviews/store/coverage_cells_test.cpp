// Coverage cells on a real store: reading coverage.json whatever state it is
// in, merging stamps in place, a corrupt file kept aside before a merge, and
// what a completing run stamps for each kind of scope.
#include "findings_fixture.h"

#include "base/codec/record.h"
#include "records/review/coverage.h"
#include "records/review/taxonomy.h"
#include "reviews/store/coverage_cells.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/taxonomy_store.h"

namespace korvane::reviews::testing {
namespace {

using records::CoverageCell;
using CoverageRunStatus = records::ReviewRunStatus;

// Checks coverage.json as it lands on disk, driving the store's own load, merge and run
// operations. The settle helper adds a running run to the stored ones and ends its legs one at a
// time, which is what stamps the cells; cells and stamps then read the file back for comparison
// with literal lists. A path-scoped run gets its areas from the taxonomy, so store_taxonomy has to
// come before settle in a test that expects such stamps.
class CoverageCellsTest : public ReviewStoreFolderTest {
 protected:
  static records::Area area(std::string key, std::vector<std::string> paths,
                            records::AreaStatus status = records::AreaStatus::active,
                            std::vector<std::string> excluded = {}) {
    records::Area a;
    a.key = key;
    a.name = key;
    a.paths = std::move(paths);
    a.status = status;
    a.added_at = "2026-01-01T00:00:00Z";
    if (status == records::AreaStatus::retired) a.retired_at = "2026-01-02T00:00:00Z";
    a.excluded_lenses = std::move(excluded);
    return a;
  }
  void store_taxonomy(std::vector<records::Area> areas) {
    records::Taxonomy taxonomy = records::empty_taxonomy();
    taxonomy.areas = std::move(areas);
    ASSERT_TRUE(save_taxonomy(root(), taxonomy));
  }
  std::vector<CoverageCell> cells() {
    auto read = load_coverage_cells(root());
    EXPECT_TRUE(read) << read.error();
    return read ? *read : std::vector<CoverageCell>{};
  }
  // The (lens, area, run) triples of the stored cells, in file order.
  std::vector<std::string> stamps() {
    std::vector<std::string> out;
    for (const auto& c : cells()) out.push_back(c.lens + "/" + c.area + "/" + c.last_review_id);
    return out;
  }
  // A running run of the scope whose legs end as given, settled through the run operations.
  records::Review settle(const std::string& id, records::ReviewScope scope,
                         std::vector<std::pair<std::string, CoverageRunStatus>> legs) {
    std::vector<std::string> lenses;
    for (const auto& [lens, ignored] : legs) lenses.push_back(lens);
    // The run joins those already stored instead of replacing them, so a test that settles several
    // runs must give each an id of its own.
    auto runs = stored_runs();
    runs.push_back(run(id, std::move(scope), lenses));
    store_runs(runs);
    // Each leg operation returns the run as it then stands, so the last one shows the settled run.
    // An end other than completed fails the leg, and an empty leg list gives back a default
    // Review.
    std::optional<records::Review> last;
    for (const auto& [lens, end] : legs) {
      auto ended = end == CoverageRunStatus::completed ? complete_review_leg(root(), id, lens)
                                                       : fail_review_leg(root(), id, lens);
      EXPECT_TRUE(ended) << ended.error();
      if (ended) last = ended->run;
    }
    return last.value_or(records::Review{});
  }
};

TEST_F(CoverageCellsTest, ReadingAFileInAnyStateNeverFailsExceptOnUnreadableText) {
  struct Case {
    const char* content;  // null: no file
    bool warns;
  };
  // A missing, blank or empty-array file is simply empty and logs nothing. Broken JSON, a cell
  // without its other fields and text after the closing bracket give the same empty list, but with
  // one warning.
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{" \n\t", false}, Case{"[]", false},
                        Case{"{not json", true}, Case{R"([{"lens":"security"}])", true}, Case{"[] []", true}}) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    // Without the clear, warnings from earlier cases would add up: the second broken text would
    // count two instead of one.
    capture_.second->clear();
    fs::remove(file("coverage.json"));
    if (c.content) write("coverage.json", c.content);
    EXPECT_TRUE(cells().empty());
    const auto warned = warnings("[reviews] skipping unparseable coverage.json; returning empty");
    EXPECT_EQ(warned.size(), c.warns ? 1u : 0u);
    if (c.content) {
      EXPECT_EQ(text("coverage.json"), c.content) << "reading never changes the file";
    }
  }
  // The byte 0xFF occurs in no valid UTF-8, so this fails as a read error, unlike broken JSON,
  // which loads as an empty list with a warning.
  write("coverage.json", "[\xff]");
  auto unreadable = load_coverage_cells(root());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "Failed to read coverage.json: stream did not contain valid UTF-8");
}

TEST_F(CoverageCellsTest, AMergeUpdatesCellsInPlaceAndKeepsTheirCadence) {
  ASSERT_TRUE(merge_coverage_cells(root(), {{"security", "api", "T1", "R1", nlohmann::json::object()},
                                            {"performance", "api", "T1", "R1", {{"every", "7d"}}}}));
  // The new refactor cell comes first in the merge yet lands last, because known (lens, area)
  // pairs keep their place and new ones are appended. The performance cell arrives with an empty
  // cadence and so keeps its "every": "7d", while its time and run move from T1 and R1 to T2 and
  // R2.
  auto merged = merge_coverage_cells(root(), {{"refactor", "web", "T2", "R2", nlohmann::json::object()},
                                              {"security", "api", "T2", "R2", nlohmann::json::object()},
                                              {"performance", "api", "T2", "R2", nlohmann::json::object()}});
  ASSERT_TRUE(merged) << merged.error();
  const std::vector<CoverageCell> expected = {{"security", "api", "T2", "R2", nlohmann::json::object()},
                                              {"performance", "api", "T2", "R2", {{"every", "7d"}}},
                                              {"refactor", "web", "T2", "R2", nlohmann::json::object()}};
  EXPECT_EQ(*merged, expected);
  EXPECT_EQ(cells(), expected);
  ASSERT_TRUE(merge_coverage_cells(root(), {{"security", "api", "T3", "R3", {{"due", true}}}}));
  EXPECT_EQ(cells()[0].cadence_state, (nlohmann::json{{"due", true}})) << "a non-empty new cadence replaces";
  EXPECT_EQ(text("coverage.json"), records::serialize_coverage_cells(cells()));
  EXPECT_EQ(text("coverage.json").back(), ']') << "no line feed after the closing bracket";
}

TEST_F(CoverageCellsTest, ACorruptFileIsCopiedAsideBeforeAMergeReplacesIt) {
  const std::string corrupt = "[{\"lens\":\"security\",\"area\":\"api\",<<<<<<< merge artefact\n";
  write("coverage.json", corrupt);
  auto merged = merge_coverage_cells(root(), {{"security", "web", "T1", "R1", nlohmann::json::object()}});
  ASSERT_TRUE(merged) << merged.error();
  // Nothing is salvaged from the broken text: its security/api entry is gone and just the merged
  // cell is in the file.
  EXPECT_EQ(stamps(), std::vector<std::string>{"security/web/R1"});
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(store()))
    if (entry.path().filename().string().starts_with("coverage.json.corrupt-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(support::read_text(copies[0]), corrupt);
  // A second corrupt file in the same second gets a copy of its own.
  write("coverage.json", "also bad");
  ASSERT_TRUE(merge_coverage_cells(root(), {}));
  std::size_t now_copies = 0;
  for (const auto& entry : fs::directory_iterator(store()))
    now_copies += entry.path().filename().string().starts_with("coverage.json.corrupt-");
  EXPECT_EQ(now_copies, 2u);
}

TEST_F(CoverageCellsTest, ACompletingRunStampsItsCompletedLensesOnTheAreasItsScopeCovers) {
  // Three areas are special: docs has no paths, old is retired although its path src holds
  // src/payments and src/api, and api excludes the security lens.
  store_taxonomy({area("payments", {"src/payments"}), area("web", {"web"}), area("docs", {}),
                  area("old", {"src"}, records::AreaStatus::retired), area("api", {"src/api"}, {}, {"security"})});
  struct Case {
    std::string id;
    records::ReviewScope scope;
    std::vector<std::pair<std::string, CoverageRunStatus>> legs;
    std::vector<std::string> stamped;  // the cells this run stamps
  };
  // Areas are stamped in taxonomy order, not in that of the scope's paths: TWO names src/api first
  // but gets web before api. A path covers an area when it lies inside it, as src/api/handler.rs
  // does in src/api, or holds it, as "." does; a trailing slash makes no difference. ALL still
  // leaves out docs and old. A cell scope is stamped as given, even for nowhere, which the
  // taxonomy lacks. An empty path list and the release, time window and freeform scopes stamp
  // nothing, although their runs complete.
  const std::vector<Case> cases = {
      {"CELL",
       records::ScopeCell{"security", "nowhere"},
       {{"security", CoverageRunStatus::completed}},
       {"security/nowhere/CELL"}},
      {"PAY",
       records::ScopePaths{{"src/payments/"}},
       {{"security", CoverageRunStatus::completed}},
       {"security/payments/PAY"}},
      // Excluded lenses play no part; the failed leg stamps nothing.
      {"TWO",
       records::ScopePaths{{"src/api/handler.rs", "web"}},
       {{"security", CoverageRunStatus::completed}, {"performance", CoverageRunStatus::failed}},
       {"security/web/TWO", "security/api/TWO"}},
      {"ALL",
       records::ScopePaths{{"."}},
       {{"refactor", CoverageRunStatus::completed}},
       {"refactor/payments/ALL", "refactor/web/ALL", "refactor/api/ALL"}},
      {"NONE", records::ScopePaths{{}}, {{"refactor", CoverageRunStatus::completed}}, {}},
      {"REL", records::ScopeRelease{"v1.0"}, {{"security", CoverageRunStatus::completed}}, {}},
      {"WIN", records::ScopeTimeWindow{"2026-01-01", "2026-02-01"}, {{"security", CoverageRunStatus::completed}}, {}},
      {"FREE", records::ScopeFreeform{"everything"}, {{"security", CoverageRunStatus::completed}}, {}},
      {"FAIL", records::ScopePaths{{"web"}}, {{"security", CoverageRunStatus::failed}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Runs of earlier cases stay stored, but their cells must go, or stamps() would list them too.
    fs::remove(file("coverage.json"));
    const records::Review settled = settle(c.id, c.scope, c.legs);
    // One completed leg is enough for the run to end completed, as in TWO with its failed
    // performance leg; it ends failed when no leg completed.
    const bool any_completed =
        std::any_of(c.legs.begin(), c.legs.end(), [](auto& l) { return l.second == CoverageRunStatus::completed; });
    EXPECT_EQ(settled.status, any_completed ? CoverageRunStatus::completed : CoverageRunStatus::failed);
    ASSERT_TRUE(settled.completed_at.has_value());
    if (c.stamped.empty()) {
      EXPECT_FALSE(fs::exists(file("coverage.json"))) << "no stamp, no file";
      continue;
    }
    EXPECT_EQ(stamps(), c.stamped);
    for (const auto& cell : cells()) {
      EXPECT_EQ(cell.last_reviewed_at, *settled.completed_at);
      EXPECT_EQ(cell.cadence_state, nlohmann::json::object());
    }
  }
}

TEST_F(CoverageCellsTest, ARunWithoutLegsStampsAllItsLensesAndOnlyARunningRunCompletes) {
  // run() builds one leg per lens, so it gets an empty list here and the lenses are set
  // afterwards. That yields a run with two lenses and no legs, and both lenses are stamped when it
  // completes.
  records::Review bare = run("BARE", records::ScopeCell{"security", "api"}, {});
  bare.lenses = {"security", "refactor"};
  records::Review waiting =
      run("WAIT", records::ScopeCell{"security", "api"}, {"security"}, CoverageRunStatus::pending);
  store_runs({bare, waiting});
  auto completed = record_review_coverage(root(), "BARE");
  ASSERT_TRUE(completed) << completed.error();
  EXPECT_EQ(completed->status, CoverageRunStatus::completed);
  EXPECT_EQ(stamps(), (std::vector<std::string>{"security/api/BARE", "refactor/api/BARE"}));

  const std::string before = text("coverage.json");
  EXPECT_EQ(record_review_coverage(root(), "BARE").error(), "Invalid review transition: Completed -> Completed");
  EXPECT_EQ(record_review_coverage(root(), "WAIT").error(), "Invalid review transition: Pending -> Completed");
  EXPECT_EQ(record_review_coverage(root(), "GONE").error(), "Review not found: GONE");
  EXPECT_EQ(text("coverage.json"), before);
  EXPECT_EQ(stored_runs()[1].status, CoverageRunStatus::pending);
}

TEST_F(CoverageCellsTest, ACorruptTaxonomyCompletesAPathRunWithoutCoverage) {
  // A path scope needs the taxonomy to find its areas. When that cannot be read the run still
  // completes, and the lost coverage shows as one warning instead of an error.
  write("taxonomy.json", "{ broken");
  const records::Review settled =
      settle("PATHS", records::ScopePaths{{"src"}}, {{"security", CoverageRunStatus::completed}});
  EXPECT_EQ(settled.status, CoverageRunStatus::completed);
  EXPECT_FALSE(fs::exists(file("coverage.json")));
  const auto warned = warnings("[reviews] taxonomy unreadable; attributing no coverage for this path-scoped run");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_TRUE(warned[0].field("error").has_value());
}

}  // namespace
}  // namespace korvane::reviews::testing
