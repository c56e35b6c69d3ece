// The scope preview on real repositories: each problem a cell or a release tag
// can have, a scope that covers nothing, the exact JSON forms, and the review
// checkout (not the builder's working tree) as what a scope is resolved in.
#include <gtest/gtest.h>

#include "base/codec/record.h"
#include "reviews/store/review_checkout.h"
#include "reviews/store/scope_preview.h"
#include "git/worktree/git_fixture.h"

namespace korvane::reviews {
namespace {

using worktree::testing::GitCallRecorder;
using worktree::testing::GitRepoTest;
namespace fs = std::filesystem;

// The area keys: "auth" (active, refactor excluded), "legacy" (retired, security
// excluded) and "empty" (active, a path that names nothing).
const char* kPreviewTaxonomy = R"({"lenses":["security","performance","architecture","refactor"],"areas":[
  {"key":"auth","name":"Sign-in","description":"d","paths":["src"],"status":"active","addedAt":"t",
   "excludedLenses":["refactor"]},
  {"key":"legacy","name":"Legacy","description":"d","paths":["old"],"status":"retired","addedAt":"t",
   "retiredAt":"t","excludedLenses":["security"]},
  {"key":"empty","name":"Empty","description":"d","paths":["nowhere"],"status":"active","addedAt":"t"}]})";

// No taxonomy exists until a test calls write_taxonomy(), so tests of cells without a map simply
// leave that call out.
class ScopePreviewTest : public GitRepoTest {
 protected:
  void write_taxonomy(const std::string& text = kPreviewTaxonomy) { write(".korvane/reviews/taxonomy.json", text); }

  // A problem with the scope is part of a successful answer; an error means that the preview
  // itself could not be made. Here an error fails the test, so a test that expects one calls
  // compute_scope_preview directly.
  ScopePreview preview(const records::ReviewScope& scope) {
    auto answer = compute_scope_preview(repo_, scope, worktree::GitTimeLimits{});
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or(ScopePreview{});
  }
  std::string preview_json(const records::ReviewScope& scope) { return codec::to_compact(preview(scope)); }

  // An annotated tag whose creation date is `date` (seconds since 1970).
  void tag_at(const std::string& name, int date) {
    // Git takes an annotated tag's date from the committer date. Setting it makes the order of
    // tags depend on the given number and not on how fast the test runs.
    const std::string stamp = std::to_string(date) + " +0000";
    git(repo_, {"tag", "-a", "-m", name, name}, {{"GIT_COMMITTER_DATE", stamp}});
  }
};

TEST_F(ScopePreviewTest, CellProblemsComeFromTheTaxonomyInTheirOrder) {
  {
    // The recorder lives only in this block. Its empty list shows that a missing taxonomy is
    // reported before any git command is run.
    GitCallRecorder recorder;
    EXPECT_EQ(preview_json(records::ScopeCell{"security", "auth"}),
              R"({"pathsCount":0,"wholeRepo":false,"description":"","problem":{"kind":"missingTaxonomy"}})");
    EXPECT_TRUE(recorder.calls().empty());
  }
  // The JSON stops in the middle of the list. A file that is there but cannot be parsed is a
  // different problem from a file that is missing.
  write_taxonomy("{\"lenses\": [");
  EXPECT_EQ(preview(records::ScopeCell{"security", "auth"}).problem, ScopeProblem(records::CorruptTaxonomy{}));

  write_taxonomy();
  // The rows follow the order of the checks: the area must exist, then be active, then allow the
  // lens, and only then are its paths resolved. "legacy" breaks two rules for security, and the
  // earlier one is reported.
  const struct {
    records::ScopeCell cell;
    ScopeProblem problem;
  } cases[] = {
      {{"security", "Sign-in"}, records::UnknownArea{}},  // the display name is not the key
      {{"security", "AUTH"}, records::UnknownArea{}},
      {{"security", "legacy"}, records::RetiredArea{}},  // retired wins over the excluded lens
      {{"refactor", "auth"}, records::ExcludedLens{"refactor", "auth"}},
      {{"security", "empty"}, records::ResolvesToNothing{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell.lens + "/" + c.cell.area);
    const ScopePreview shown = preview(c.cell);
    // The whole preview is compared, so beside the problem the count must be zero, the description
    // empty and whole_repo false.
    EXPECT_EQ(shown, ScopePreview{.problem = c.problem});
  }
  EXPECT_EQ(preview_json(records::ScopeCell{"refactor", "auth"}),
            R"({"pathsCount":0,"wholeRepo":false,"description":"",)"
            R"("problem":{"kind":"excludedLens","lens":"refactor","area":"auth"}})");

  // The lens name is not checked here: a cell that passes is resolved.
  const ScopePreview good = preview(records::ScopeCell{"made-up", "auth"});
  EXPECT_EQ(good.problem, std::nullopt);
  EXPECT_EQ(good.paths_count, 1u);  // src/app.txt
  EXPECT_FALSE(good.whole_repo);
  EXPECT_EQ(good.description, "Reviewing area 'auth' (Sign-in) under the made-up lens.");
}

TEST_F(ScopePreviewTest, AnUnknownReleaseTagListsTheFiveNewestTags) {
  // With no tags in the repository the list of recent tags is still written, as an empty array.
  EXPECT_EQ(preview_json(records::ScopeRelease{"v9"}),
            R"({"pathsCount":0,"wholeRepo":false,"description":"",)"
            R"("problem":{"kind":"unknownReleaseTag","tag":"v9","recentTags":[]}})");

  // The dates run from 1700001000 for v1 to 1700006000 for v6. Newest first and cut at five gives
  // v6 to v2, and v1 falls off.
  for (int i = 1; i <= 6; ++i) tag_at("v" + std::to_string(i), 1700000000 + i * 1000);
  EXPECT_EQ(preview(records::ScopeRelease{"v9"}).problem,
            ScopeProblem(records::UnknownReleaseTag{"v9", {"v6", "v5", "v4", "v3", "v2"}}));

  // One file is committed after the newest tag, so the changes since v6 are exactly one path. The
  // reset then brings the checked-out files to that commit.
  commit_on("main", {{"src/later.txt", "after v6\n"}});
  git({"reset", "-q", "--hard", "main"});
  const ScopePreview known = preview(records::ScopeRelease{"v6"});
  EXPECT_EQ(known.problem, std::nullopt);
  EXPECT_EQ(known.description, "Reviewing files changed since release v6.");
  EXPECT_EQ(known.paths_count, 1u);
}

TEST_F(ScopePreviewTest, AReleaseNameThatReadsAsAnOptionNeverReachesGit) {
  tag_at("v1", 1700000000);
  // Started after the tag is made, so the list holds only the preview's own git calls.
  GitCallRecorder recorder;
  const ScopePreview shown = preview(records::ScopeRelease{"--contains=HEAD"});
  EXPECT_EQ(shown.problem, ScopeProblem(records::UnknownReleaseTag{"--contains=HEAD", {"v1"}}));
  for (const auto& call : recorder.calls()) {
    // Git would take this word as an option of its tag command, not as a name. The problem still
    // lists "v1", so the name is refused without being handed to git.
    for (const auto& word : call.args) EXPECT_NE(word, "--contains=HEAD");
  }
}

TEST_F(ScopePreviewTest, ATagCheckThatCannotRunLeavesTheDecisionToTheResolution) {
  // The tag listing is made to fail at its start, so the early check has no list to judge the name
  // by. The answer is then an error and not a preview with a problem.
  GitCallRecorder recorder(worktree::testing::fail_to_start({"tag", "--list"}));
  auto answer = compute_scope_preview(repo_, records::ScopeRelease{"v9"}, worktree::GitTimeLimits{});
  ASSERT_FALSE(answer);  // no problem from the check; the resolution's own check refuses the tag
  EXPECT_EQ(answer.error(), "Unknown release tag 'v9'. This project has no git tags yet.");
}

TEST_F(ScopePreviewTest, ScopesWithoutFilesResolveToNothingAndTheRestCarryTheirSummary) {
  EXPECT_EQ(preview_json(records::ScopePaths{{"no/such/folder"}}),
            R"({"pathsCount":0,"wholeRepo":false,"description":"","problem":{"kind":"resolvesToNothing"}})");
  // An empty list of paths covers nothing; it does not widen to the whole repository.
  EXPECT_EQ(preview(records::ScopePaths{{}}).problem, ScopeProblem(records::ResolvesToNothing{}));
  EXPECT_EQ(preview(records::ScopeTimeWindow{"2001-01-01", "2001-12-31"}).problem,
            ScopeProblem(records::ResolvesToNothing{}));

  // The two numbers differ on purpose: the description counts the three paths asked for, and
  // pathsCount the two files found, because "gone" matches none.
  EXPECT_EQ(
      preview_json(records::ScopePaths{{"src", "README.md", "gone"}}),
      R"({"pathsCount":2,"wholeRepo":false,"description":"Reviewing 3 explicit path(s): src, README.md, gone."})");
  const std::string tracked = git({"ls-files"});
  // The listing comes back without a final line feed, so n files have n - 1 line feeds between
  // them and one is added.
  const auto files = static_cast<std::uint64_t>(std::count(tracked.begin(), tracked.end(), '\n') + 1);
  EXPECT_EQ(preview_json(records::ScopeFreeform{"the login flow"}),
            R"({"pathsCount":)" + std::to_string(files) + R"(,"wholeRepo":true,"description":"the login flow"})");
}

TEST_F(ScopePreviewTest, WithAReviewCheckoutTheScopeIsResolvedInItsFiles) {
  write("src/draft.txt", "the builder's uncommitted file\n");
  // Without a review checkout the uncommitted draft counts too: src/app.txt and src/draft.txt.
  EXPECT_EQ(preview(records::ScopePaths{{"src"}}).paths_count, 2u);  // the working tree

  fs::remove(repo_ / "src/draft.txt");
  ASSERT_TRUE(prepare_review_checkout(repo_, "main", std::nullopt, {}));
  // Written again after the checkout is pinned. The working tree now has three files under src and
  // the checkout one, so the count tells which of the two was read.
  write("src/draft.txt", "the builder's uncommitted file\n");
  write("src/second.txt", "another\n");
  const ScopePreview shown = preview(records::ScopePaths{{"src"}});
  EXPECT_EQ(shown.paths_count, 1u);  // the pinned tip: src/app.txt only
  // The draft exists on disk in the builder's tree, but the pinned files do not have it.
  EXPECT_EQ(preview(records::ScopePaths{{"src/draft.txt"}}).problem, ScopeProblem(records::ResolvesToNothing{}));
}

}  // namespace
}  // namespace korvane::reviews
