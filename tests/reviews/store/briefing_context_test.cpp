// A lens agent's briefing: its sections in order, prior open findings split by
// whether their run was pinned to a commit, the lens and scope filters, the
// entry forms, and the suppressed findings with their last reason.
#include "findings_fixture.h"

#include "reviews/store/review_briefing.h"
#include "store/state/state.h"

namespace korvane::reviews::testing {
namespace {

using BriefingStatus = records::FindingStatus;
using stage_pipeline::ResolvedReviewScope;

// Fills a review store, has the briefing of one run built from it and compares the resulting text.
// An open finding counts as anchored when its review_id names a stored run with a commit; the
// briefed run is passed in directly, and its own commit only changes the wording. Scope and lens
// decide which findings are listed at all. A section left without entries shows its placeholder,
// and the sections are joined by blank lines in a fixed order.
constexpr std::string_view kMemoryPlaceholder =
    "## Project Memory\n(No relevant remembered decisions or mistakes recorded yet.)";
// Shown for an empty store and also when scope or lens filter out the findings that exist.
constexpr std::string_view kNoPriorFindings =
    "## Prior Open Findings\n(None in this scope. Proceed straight to hunting for new issues.)";
constexpr std::string_view kNoSuppressedFindings =
    "## Suppressed Findings\n(None dismissed or marked won't-fix in this scope.)";

class BriefingContextTest : public ReviewStoreFolderTest {
 protected:
  std::string briefing(const records::Review& briefed, const ResolvedReviewScope& scope,
                       std::optional<std::string> lens = std::nullopt) {
    // EXPECT and not ASSERT, because the function returns a value. After a failure the test goes
    // on with an empty text.
    auto text = build_review_run_context(*state_, root(), briefed, scope, lens);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
  }
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  // The flag makes paths irrelevant. Without it an empty path list matches nothing, so whole() and
  // paths({}) are opposites.
  static ResolvedReviewScope whole() { return ResolvedReviewScope{.whole_repo = true}; }
  static ResolvedReviewScope paths(std::vector<std::string> p) { return ResolvedReviewScope{.paths = std::move(p)}; }
  records::Review pinned(std::string id, std::string commit) {
    records::Review r = run(std::move(id), records::ScopeFreeform{"all"}, {"security"});
    // The commit alone makes the difference: the same run without it counts as unpinned.
    r.reviewed_commit = std::move(commit);
    return r;
  }
};

TEST_F(BriefingContextTest, AnEmptyProjectGetsThePlaceholdersAndAProfileWhenItHasOne) {
  const records::Review briefed = run("NOW", records::ScopeFreeform{"all"}, {"security"});
  // Memory, prior findings, suppressed findings: these three are present even when there is
  // nothing to tell.
  const std::string placeholders = std::string(kMemoryPlaceholder) + "\n\n" + std::string(kNoPriorFindings) + "\n\n" +
                                   std::string(kNoSuppressedFindings);
  EXPECT_EQ(briefing(briefed, whole()), placeholders);
  support::write_text(root() / ".korvane" / "project.md", " \n\t\n");
  EXPECT_EQ(briefing(briefed, whole()), placeholders) << "a blank profile is no section";
  // The blanks and newlines around the text are trimmed, so one blank line separates it from the
  // next section as elsewhere.
  support::write_text(root() / ".korvane" / "project.md", "\n  A payments service.\n\n");
  EXPECT_EQ(briefing(briefed, whole()), "## Project Profile\nA payments service.\n\n" + placeholders);
}

TEST_F(BriefingContextTest, FindingsAreListedByTheirAnchorWithTheirEntryForms) {
  // The backslashes still match the scope "src/api", yet the briefing prints the path as it was
  // recorded.
  records::Finding anchored = finding("F1", "security", "src\\api\\handler.rs");
  anchored.review_id = "PIN";
  anchored.locator.symbol = "parse_header";
  anchored.locator.line = 12;
  // Each run of white space becomes one blank and the ends are trimmed, so this is quoted on one
  // line as "let header = read(&mut buf);".
  anchored.locator.excerpt = "let header =\n\t  read(&mut   buf);\n";
  // Without a symbol the location is path and line alone, with no brackets after it.
  records::Finding plain = finding("F2", "security", "src/api/mod.rs");
  plain.review_id = "PIN";
  records::Finding older = finding("F3", "security", "src/api/old.rs");
  older.review_id = "UNPINNED";
  records::Finding orphan = finding("F4", "security", "src/api/gone.rs");
  // No stored run has this id. Such a finding is listed with the unanchored ones, as if its run
  // had never been pinned.
  orphan.review_id = "DELETED";
  // Shares the text "src/api" with the scope but lies outside that folder, so it is left out.
  records::Finding outside = finding("F5", "security", "src/apiclient.rs");
  outside.review_id = "PIN";
  records::Finding other_lens = finding("F6", "performance", "src/api/slow.rs");
  other_lens.review_id = "PIN";
  records::Finding dismissed = finding("F7", "security", "src/api/d.rs", BriefingStatus::dismissed);
  // Two entries with different reasons: the briefing has to show "not reachable", the later one,
  // and not "first".
  dismissed.history = {{"t", BriefingStatus::open, BriefingStatus::task_created, "first", std::nullopt},
                       {"t", BriefingStatus::task_created, BriefingStatus::dismissed, "not reachable", "me"}};
  // No history is set, which leads to "(no reason recorded)" in the expected text.
  records::Finding wont_fix = finding("F8", "security", "src/api/w.rs", BriefingStatus::wont_fix);
  records::Finding shipped = finding("F9", "security", "src/api/s.rs", BriefingStatus::shipped);
  shipped.review_id = "PIN";
  store_findings({anchored, plain, older, orphan, outside, other_lens, dismissed, wont_fix, shipped});
  // The commit of PIN matters only by being there. Its digits never appear in the briefing.
  store_runs({pinned("PIN", "0123456789abcdef0123456789abcdef01234567"),
              run("UNPINNED", records::ScopeFreeform{"all"}, {"security"})});

  // Its first seven characters, fedcba9, are the commit the reviewer is told to check against, not
  // the one at which a finding was filed.
  const records::Review briefed = pinned("NOW", "fedcba9876543210fedcba9876543210fedcba98");
  const std::string expected =
      std::string(kMemoryPlaceholder) +
      "\n\n## Prior Open Findings\n"
      "Re-validate EACH of these before hunting for any new issues, against commit fedcba9 — the commit your "
      "working directory is checked out at. For each one, open the recorded location from your working directory "
      "and compare what is there against the recorded excerpt below.\n"
      "Do NOT search the repository for a newer version of this code. Anything outside your working directory is "
      "at a different commit and is not what this run reviews; a finding written from it describes code that does "
      "not exist at fedcba9. If the recorded code is gone from your working directory, that is itself the "
      "validation outcome — report it as such.\n"
      "\n- id `F1` | fingerprint `fp-F1`\n  - location: src\\api\\handler.rs:12 (parse_header)\n"
      "  - recorded excerpt: `let header = read(&mut buf);`\n  - re-check: claim of F1\n"
      "\n- id `F2` | fingerprint `fp-F2`\n  - location: src/api/mod.rs:3\n  - recorded excerpt: `call(x);`\n"
      "  - re-check: claim of F2\n"
      "\n\n## Unanchored Prior Findings\n"
      "These were filed before review runs were pinned to a commit, so their locations refer to a working tree "
      "that no longer exists. Do NOT re-validate them and do NOT report validation outcomes for them. They are "
      "listed only so you do not raise the same claim as a new finding.\n"
      "\n- id `F3` | fingerprint `fp-F3`\n  - recorded location: src/api/old.rs:3\n  - claim: claim of F3\n"
      "\n- id `F4` | fingerprint `fp-F4`\n  - recorded location: src/api/gone.rs:3\n  - claim: claim of F4\n"
      "\n\n## Suppressed Findings\n"
      "Do NOT re-raise any of these — a person already dismissed or won't-fixed them.\n"
      "\n- id `F7` | fingerprint `fp-F7` | dismissed\n  - location: src/api/d.rs:3\n  - claim: claim of F7\n"
      "  - reason: not reachable\n"
      "\n- id `F8` | fingerprint `fp-F8` | won't-fix\n  - location: src/api/w.rs:3\n  - claim: claim of F8\n"
      "  - reason: (no reason recorded)\n";
  // Path drops F5, lens drops F6 and status drops F9; the other six are spread over three sections
  // in the order they were stored.
  EXPECT_EQ(briefing(briefed, paths({"src/api"}), "security"), expected);

  // A run that is not pinned itself gets the short paragraph; other lenses and
  // every path come in without a lens and with the whole repository.
  const std::string unpinned = briefing(run("NOW2", records::ScopeFreeform{"all"}, {"security"}), whole());
  // The entry follows the first sentence directly, which shows that the advice about the working
  // directory's commit is gone.
  EXPECT_NE(unpinned.find("## Prior Open Findings\nRe-validate EACH of these before hunting for any new issues.\n\n- "
                          "id `F1`"),
            std::string::npos)
      << unpinned;
  // F5 and F6, filtered out above, come in now that neither path nor lens holds them back.
  for (const char* listed : {"`F5`", "`F6`", "`F1`", "`F7`"})
    EXPECT_NE(unpinned.find(listed), std::string::npos) << listed;
  EXPECT_EQ(unpinned.find("`F9`"), std::string::npos) << "a shipped finding is neither open nor suppressed";

  // A scope without paths holds no finding; another lens sees only its own.
  EXPECT_EQ(briefing(briefed, paths({})), std::string(kMemoryPlaceholder) + "\n\n" + std::string(kNoPriorFindings) +
                                              "\n\n" + std::string(kNoSuppressedFindings));
  const std::string performance = briefing(briefed, whole(), "performance");
  EXPECT_NE(performance.find("`F6`"), std::string::npos);
  EXPECT_EQ(performance.find("`F1`"), std::string::npos);
  // F7 and F8 are security findings, so the lens filters suppressed findings just as it does open
  // ones.
  EXPECT_NE(performance.find(kNoSuppressedFindings), std::string::npos);
}

TEST_F(BriefingContextTest, HouseRulesForTheReviewStageStandAfterTheProfile) {
  support::write_text(root() / ".korvane" / "project.md", "Profile.");
  // One rule names the review stage and the other a different stage, so only the first belongs in
  // a briefing.
  support::write_text(root() / ".korvane" / "ops-rules" / "rules.json",
                      R"({"rules": [{"id": "r1", "category": "testing", "summary": "Real git", "detail": "No mocks.",)"
                      R"( "stages": ["review"]}, {"id": "r2", "category": "other", "summary": "Elsewhere", "detail":)"
                      R"( "Only at release.", "stages": ["release"]}]})");
  const std::string text = briefing(run("NOW", records::ScopeFreeform{"all"}, {"security"}), whole());
  const auto rules = text.find("## Project Rules\n");
  ASSERT_NE(rules, std::string::npos) << text;
  // Matching both headings in one piece shows that nothing stands between profile and rules.
  EXPECT_TRUE(text.starts_with("## Project Profile\nProfile.\n\n## Project Rules\n")) << text;
  // Running on into the memory section shows that this rule is the last one listed.
  EXPECT_NE(text.find("- [testing] **Real git** — No mocks.\n\n" + std::string(kMemoryPlaceholder)), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Elsewhere"), std::string::npos);
}

TEST_F(BriefingContextTest, AFindingIsInScopeByPathNotByPrefixText) {
  struct Case {
    std::string file;
    std::vector<std::string> scope;
    bool in;
  };
  // A scope entry matches itself and whatever lies below it: "src/apiclient.rs" starts with
  // "src/api" but goes on with "c", not a slash. Backslashes, blanks around the file and a slash
  // at the end of the scope make no difference, and one matching entry is enough. An empty list
  // holds nothing, whereas an empty entry holds everything.
  const std::vector<Case> cases = {
      {"src/api/handler.rs", {"src/api"}, true},
      {"src/apiclient.rs", {"src/api"}, false},
      {" src\\api\\x.rs ", {"src/api"}, true},
      {"src/api", {"src/api/"}, true},
      {"lib/x.rs", {"src/api", "lib"}, true},
      {"lib/x.rs", {}, false},
      {"anything", {""}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(finding_in_resolved_scope(c.file, paths(c.scope)), c.in) << c.file;
  // The path list is empty here as well, so the flag alone lets the file in.
  EXPECT_TRUE(finding_in_resolved_scope("anywhere/at/all.rs", whole()));
}

// Lines the store cannot read, in a ledger and set aside by an earlier rewrite:
// the reviewer is told of each with its file and line, since a finding there is
// neither listed nor suppressed. They stay where they are.
TEST_F(BriefingContextTest, UnreadableLinesOfTheStoreAreNamedLast) {
  const std::string ledger = codec::to_compact(finding("F1", "security", "src/a.rs")) + "\n{\"id\": \"torn\n";
  write("findings.jsonl", ledger);
  write("findings.jsonl.unparsed", "\n{\"id\":\"F0\",\"status\":\"archived\"}\n");
  write("reviews.jsonl", "not a run\n");
  const std::string told = briefing(run("NOW", records::ScopeFreeform{"all"}, {"security"}), whole());
  // One line from each of the three files makes 3. Runs come first, then findings, then the lines
  // set aside, whatever the order of writing.
  const std::string expected =
      "## Unreadable Review Records\n"
      "3 lines of the review store could not be read; any runs or findings on them are left out above:\n"
      "- reviews/reviews.jsonl line 1: not a run\n"
      "- reviews/findings.jsonl line 2: {\"id\": \"torn\n"
      "- reviews/findings.jsonl.unparsed line 2: {\"id\":\"F0\",\"status\":\"archived\"}";
  // Nothing may follow, not even a newline, because this section closes the briefing.
  EXPECT_TRUE(told.ends_with("\n\n" + expected)) << told;
  EXPECT_NE(told.find("src/a.rs"), std::string::npos) << "the readable finding is still listed";
  // Building a briefing only reads: the torn line is still in the ledger, unchanged.
  EXPECT_EQ(text("findings.jsonl"), ledger);
}

}  // namespace
}  // namespace korvane::reviews::testing
