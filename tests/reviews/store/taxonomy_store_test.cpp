// The review map's proposal checks, its merge report and the stored file: blank
// keys refused, each kind of proposed entry reported where the curator expects
// it, and paths saved in the form scopes match against.
#include "findings_fixture.h"

#include "records/review/taxonomy.h"
#include "reviews/store/taxonomy_store.h"

namespace korvane::reviews::testing {
namespace {

using records::AreaStatus;

// Without a name the key is used for it. Paths and reason stay empty, and a test that needs them
// sets them afterwards.
AreaProposal proposed(std::string key, AreaStatus status = AreaStatus::active, std::string name = "") {
  AreaProposal p;
  p.key = key;
  p.name = name.empty() ? key : name;
  p.status = status;
  return p;
}

// The fixed dates lie before the merge time used below, so a stamp that was kept can be told from
// one the merge made. Only a retired area has a retired_at.
records::Area stored(std::string key, AreaStatus status) {
  records::Area a;
  a.key = key;
  a.name = key;
  a.paths = {"src/" + key};
  a.status = status;
  a.added_at = "2026-01-01T00:00:00Z";
  if (status == AreaStatus::retired) a.retired_at = "2026-01-02T00:00:00Z";
  return a;
}

// Keeps the order of the entries, so the comparisons below check the order of the report as well
// as its content.
std::vector<std::string> keys(const std::vector<AreaChange>& changes) {
  std::vector<std::string> out;
  for (const auto& change : changes) out.push_back(change.key);
  return out;
}

TEST(TaxonomyProposalCheck, RefusesBlankKeysAndComparesTheOthersExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string error;  // empty: accepted
  };
  const std::string empty_key = "Invalid taxonomy proposal: an area has an empty key.";
  // White space decides only whether a key is blank. It is not trimmed for the comparison, so
  // "core" and " core " are two keys, as are "core" and "Core".
  for (const auto& c : std::vector<Case>{
           {"spaces only, after a good area", {"core", "   "}, empty_key},
           {"tab and line feed", {"\t\n"}, empty_key},
           {"ideographic space (Unicode white space)", {"\u3000"}, empty_key},
           {"empty", {""}, empty_key},
           {"case differs", {"core", "Core"}, ""},
           {"surrounding spaces are a different key", {"core", " core "}, ""},
           {"same key twice",
            {"core", "core"},
            "Invalid taxonomy proposal: duplicate area key 'core'. Each area key must be unique within a submission."},
       }) {
    TaxonomyProposal proposal;
    for (const auto& key : c.keys) proposal.areas.push_back(proposed(key));
    const auto checked = validate_taxonomy_proposal(proposal);
    // An accepted proposal is turned into an empty string, which lets one comparison cover both
    // outcomes.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.name;
  }
}

TEST(TaxonomyMerge, ReportsEachProposedEntryUnderWhatTheMergeDidToIt) {
  records::Taxonomy current;
  current.lenses = {"security", "style"};  // a hand-edited lens list comes back as the fixed four
  // The checks below pick areas by position, so a new entry belongs at the end of this list; even
  // there it moves the added areas on by one place.
  current.areas = {stored("kept", AreaStatus::active), stored("gone", AreaStatus::active),
                   stored("old", AreaStatus::retired), stored("back", AreaStatus::retired),
                   stored("omitted", AreaStatus::active)};
  TaxonomyProposal proposal;
  proposal.areas = {proposed("kept"),  // as it stands: still reported updated
                    proposed("gone", AreaStatus::retired),
                    proposed("old", AreaStatus::retired, "Old code"),
                    proposed("back"),
                    proposed("fresh"),
                    proposed("born-retired", AreaStatus::retired)};
  proposal.areas[0].paths = {"src/kept"};
  proposal.areas[4].reason = "new module";
  // The merge time is passed in, so the new stamps can be compared exactly.
  const auto [merged, outcome] = apply_taxonomy_proposal(current, proposal, "2026-03-03T00:00:00Z");

  EXPECT_EQ(keys(outcome.added), std::vector<std::string>{"fresh"});
  // "born-retired" is new to the map but is reported as retired, not as added.
  EXPECT_EQ(keys(outcome.retired), (std::vector<std::string>{"gone", "born-retired"}));
  EXPECT_EQ(keys(outcome.reactivated), std::vector<std::string>{"back"});
  EXPECT_EQ(keys(outcome.updated), std::vector<std::string>{"kept"});
  // The counts cover every area of the merged map once: 1 added, 2 retired, 1 reactivated, 1
  // updated and 2 unchanged make 7.
  EXPECT_EQ(outcome.unchanged, 2u);  // "old" retired again and "omitted"
  EXPECT_EQ(outcome.added[0], (AreaChange{"fresh", "fresh", "new module"}));
  EXPECT_EQ(taxonomy_merge_summary(outcome), "added 1, retired 2, reactivated 1, updated 1, unchanged 2");

  // The merge ignores the current list of two lenses and writes the standard one.
  EXPECT_EQ(merged.lenses, records::empty_taxonomy().lenses);
  std::vector<std::string> order;
  for (const auto& area : merged.areas) order.push_back(area.key);
  // Existing areas keep their places, also when the proposal leaves them out, and new ones follow
  // in the order of the proposal.
  EXPECT_EQ(order, (std::vector<std::string>{"kept", "gone", "old", "back", "omitted", "fresh", "born-retired"}));
  const auto& old = merged.areas[2];
  EXPECT_EQ(old.retired_at, "2026-01-02T00:00:00Z");  // retiring again keeps the first date
  EXPECT_EQ(old.name, "Old code");                    // yet takes the proposal's content
  EXPECT_EQ(merged.areas[3].status, AreaStatus::active);
  // Coming back clears the retirement date but keeps the date on which the area was first added.
  EXPECT_FALSE(merged.areas[3].retired_at);
  EXPECT_EQ(merged.areas[3].added_at, "2026-01-01T00:00:00Z");
  // An area the proposal does not mention is carried over whole: leaving it out does not retire
  // it.
  EXPECT_EQ(merged.areas[4], current.areas[4]);
  const auto& born = merged.areas[6];
  EXPECT_EQ(born.status, AreaStatus::retired);
  EXPECT_EQ(born.added_at, "2026-03-03T00:00:00Z");
  // An area that arrives retired gets the merge time for both stamps.
  EXPECT_EQ(born.retired_at, born.added_at);
}

TEST(TaxonomyMerge, TheReportIsWrittenAsChangeEntriesAndACount) {
  TaxonomyMergeOutcome outcome;
  // The second entry has no reason, and its JSON has no "reason" key at all instead of a null.
  // Empty groups are still written, as empty arrays.
  outcome.added = {{"auth", "Auth", "login code"}, {"ui", "UI", std::nullopt}};
  outcome.unchanged = 3;
  EXPECT_EQ(serialize_taxonomy_merge_outcome(outcome),
            "{\n  \"added\": [\n    {\n      \"key\": \"auth\",\n      \"name\": \"Auth\",\n      \"reason\": \"login "
            "code\"\n    },\n    {\n      \"key\": \"ui\",\n      \"name\": \"UI\"\n    }\n  ],\n  \"retired\": [],\n  "
            "\"reactivated\": [],\n  \"updated\": [],\n  \"unchanged\": 3\n}");
}

class TaxonomyFileTest : public ReviewStoreFolderTest {};

TEST_F(TaxonomyFileTest, SavedPathsAreTrimmedWithForwardSlashesAndTheCallersMapIsKept) {
  records::Taxonomy taxonomy = records::empty_taxonomy();
  taxonomy.areas = {stored("app", AreaStatus::active)};
  // One path has outer spaces and a backslash, one is empty, and one mixes both slashes. The empty
  // one must survive the save, so the positions of the others do not shift.
  taxonomy.areas[0].paths = {" src\\app ", "", "docs/guide\\intro.md"};
  // Copied before the save, to show that the cleaned paths go to the file only and the caller's
  // object keeps its own.
  const records::Taxonomy given = taxonomy;
  ASSERT_TRUE(save_taxonomy(root(), taxonomy));
  EXPECT_EQ(taxonomy, given);
  const std::string saved = text("taxonomy.json");
  EXPECT_NE(saved.back(), '\n');
  auto loaded = load_taxonomy(root());
  // Two things can go wrong: the load may fail, or succeed without finding a map. The message
  // tells them apart.
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error());
  EXPECT_EQ((*loaded)->areas[0].paths, (std::vector<std::string>{"src/app", "", "docs/guide/intro.md"}));
}

}  // namespace
}  // namespace korvane::reviews::testing
