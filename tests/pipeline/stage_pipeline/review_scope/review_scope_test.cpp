// Review scopes resolved on a real repository: each kind, the paths that name
// nothing in the checkout, release tags (and one that would be an option), and
// the path helpers.
#include "pipeline/stage_pipeline/review_scope/review_scope.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/review_scope/review_git.h"
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"
#include "git/worktree/git_fixture.h"

namespace korvane::stage_pipeline {
namespace {

using records::ReviewScope;

// A real git repository sits behind each test, so scopes are resolved against actual commits, tags
// and files. Leaving out the taxonomy passes a value-initialised loader, which the cell test uses
// for the answer given when there is no taxonomy.
class ReviewScopeTest : public worktree::testing::GitRepoTest {
 protected:
  // The fixture's checkout holds README.md, src/app.txt, .korvane/config.yaml and a task.
  Result<ResolvedReviewScope> resolve(const ReviewScope& scope, const TaxonomyLoader& taxonomy = {}) {
    return resolve_review_scope(repo_, repo_, scope, worktree::GitTimeLimits{}, taxonomy);
  }
  // Tags the current commit without a message, so what a test commits before the call is outside a
  // release scope and what it commits afterwards is inside.
  void tag(const std::string& name) { git({"tag", name}); }
};

TEST_F(ReviewScopeTest, ExplicitPathsAreNormalisedAndThoseNamingNothingDropOut) {
  write("src/lib/a.txt", "a\n");
  commit_all("lib");
  // The three inputs take different roads: "src/" is kept as it is, the second is trimmed and its
  // backslash turned into a slash, and the empty one is dropped before the count in the
  // description. That count is 2 although docs/guide.md exists nowhere; the path falls out later,
  // from `paths`.
  auto resolved = resolve(records::ScopePaths{{"src/", " docs\\guide.md ", ""}});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->description, "Reviewing 2 explicit path(s): src/, docs/guide.md.");
  EXPECT_EQ(resolved->paths, (std::vector<std::string>{"src/"}));
  // Files, not paths: src/app.txt from the fixture and src/lib/a.txt from above.
  EXPECT_EQ(resolved->matched_file_count, 2u);
  EXPECT_FALSE(resolved->whole_repo);

  // An empty set is a success that matches nothing. whole_repo stays false, which keeps it apart
  // from a freeform scope, whose paths are empty too.
  auto none = resolve(records::ScopePaths{});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, (ResolvedReviewScope{{}, "Reviewing an explicit path set (no paths given).", 0, false}));
}

TEST_F(ReviewScopeTest, AReleaseScopeCoversWhatChangedSinceTheTagAndStillExists) {
  // Must run before the first tag is made, since the end of the message depends on whether the
  // repository has any.
  auto unknown = resolve(records::ScopeRelease{"beta-3"});
  EXPECT_EQ(unknown.error(), "Unknown release tag 'beta-3'. This project has no git tags yet.");
  tag("v1");
  write("src/b.txt", "b\n");
  write("src/c.txt", "c\n");
  write("README.md", "changed\n");
  commit_all("three changes");
  git({"rm", "-q", "src/c.txt"});
  commit_all("one goes");
  auto resolved = resolve(records::ScopeRelease{"v1"});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->description, "Reviewing files changed since release v1.");
  EXPECT_EQ(resolved->paths, (std::vector<std::string>{"README.md", "src/b.txt"}));
  EXPECT_EQ(resolved->matched_file_count, 2u);
  // The same refusal as for beta-3, but now there is a tag to suggest.
  EXPECT_EQ(resolve(records::ScopeRelease{"v9"}).error(), "Unknown release tag 'v9'. Recent tags: v1.");
  // A tag that git would read as an option never reaches it.
  EXPECT_EQ(resolve(records::ScopeRelease{"--output=/tmp/x"}).error(),
            "Invalid release tag '--output=/tmp/x': a tag name must not begin with \"-\"");
}

TEST_F(ReviewScopeTest, RecentTagsAreTheFiveNewest) {
  for (int i = 1; i <= 8; ++i) {
    write("n.txt", std::to_string(i));
    // Creation dates a second apart, so the order is the tags' own.
    commit_all("c" + std::to_string(i));
    // An annotated tag takes its date from GIT_COMMITTER_DATE, so t3 is dated 2026-01-03 and t8
    // 2026-01-08. The order therefore doesn't depend on how fast the loop runs.
    run(repo_, {"tag", "-a", "t" + std::to_string(i), "-m", "t"},
        {{"GIT_COMMITTER_DATE", "2026-01-0" + std::to_string(i < 9 ? i : 9) + "T00:00:00Z"}});
  }
  auto tags = list_recent_release_tags(repo_, worktree::GitTimeLimits{});
  ASSERT_TRUE(tags) << tags.error();
  // Eight tags exist and five come back, newest first: t3, t2 and t1 are cut off.
  EXPECT_EQ(*tags, (std::vector<std::string>{"t8", "t7", "t6", "t5", "t4"}));
}

TEST_F(ReviewScopeTest, ATimeWindowListsEachFileOnceInFirstSeenOrder) {
  write("src/app.txt", "again\n");
  commit_all("one");
  write("src/app.txt", "and again\n");
  write("README.md", "x\n");
  commit_all("two");
  // The window is wide enough to take in whatever the fixture itself committed, so the checks
  // below count two named files and look at the front of the list instead of comparing it whole.
  auto resolved = resolve(records::ScopeTimeWindow{"2000-01-01", "now"});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->description, "Reviewing files changed between 2000-01-01 and now.");
  const auto& paths = resolved->paths;
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "src/app.txt"), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "README.md"), 1);
  // Newest commit first: its files come first.
  ASSERT_GE(paths.size(), 2u);
  // Commit "two" touches both files and comes first. Commit "one" would add src/app.txt again, and
  // that repeat is dropped.
  EXPECT_EQ((std::vector<std::string>{paths[0], paths[1]}), (std::vector<std::string>{"README.md", "src/app.txt"}));
}

TEST_F(ReviewScopeTest, AFreeformScopeIsTheWholeRepository) {
  // Left uncommitted on purpose: the count is compared with list_checkout_files, so both must
  // treat an untracked file alike.
  write("untracked.txt", "u\n");
  auto resolved = resolve(records::ScopeFreeform{"Everything"});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_TRUE(resolved->whole_repo);
  EXPECT_TRUE(resolved->paths.empty());
  EXPECT_EQ(resolved->description, "Everything");
  auto files = list_checkout_files(repo_, worktree::GitTimeLimits{});
  ASSERT_TRUE(files);
  EXPECT_EQ(resolved->matched_file_count, files->size());
}

TEST_F(ReviewScopeTest, AnAreaIsFoundByItsKeyAndMustBeAReviewTarget) {
  records::Taxonomy taxonomy = records::empty_taxonomy();
  records::Area area;
  area.key = "core";
  area.name = "Core";
  area.paths = {"/"};
  area.excluded_lenses = {"performance"};
  taxonomy.areas.push_back(area);
  // The same variable is changed and pushed again, so "old" keeps the name, paths and excluded
  // lens of "core" and differs in key and status.
  area.key = "old";
  area.status = records::AreaStatus::retired;
  taxonomy.areas.push_back(area);
  // Holds the taxonomy by reference and copies it on each call, so the local must outlive the
  // loader.
  const TaxonomyLoader loader = [&] { return Result<std::optional<records::Taxonomy>>(taxonomy); };

  auto resolved = resolve(records::ScopeCell{"security", "core"}, loader);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->description, "Reviewing area 'core' (Core) under the security lens.");
  EXPECT_EQ(resolved->paths, (std::vector<std::string>{"/"}));
  // The area path "/" covers the whole checkout, hence the comparison with the full listing.
  EXPECT_EQ(resolved->matched_file_count, list_checkout_files(repo_, worktree::GitTimeLimits{})->size());

  // "Core" is the display name and differs from the key by case alone, so neither a match by name
  // nor one that ignores case may find it.
  EXPECT_EQ(resolve(records::ScopeCell{"security", "Core"}, loader).error(),
            "Unknown review area key 'Core'. Check the key against the curator taxonomy \u2014 it must match an "
            "existing area's immutable key, not its display name.");
  // The security lens isn't excluded here, so the refusal can come from the retired status alone.
  EXPECT_EQ(resolve(records::ScopeCell{"security", "old"}, loader).error(),
            "Review area 'old' is retired and is not a review target; retired areas are kept for history only. "
            "Pick an active area.");
  // "core" is active and was accepted above under security; the lens makes the difference.
  EXPECT_EQ(resolve(records::ScopeCell{"performance", "core"}, loader).error(),
            "The 'performance' lens is excluded for area 'core' in the curator taxonomy, so this lens-by-area "
            "combination is deliberately not a review target.");
  // Without a taxonomy file at all.
  EXPECT_EQ(resolve(records::ScopeCell{"security", "core"}).error(),
            "No review taxonomy exists yet, so the area key 'core' cannot be resolved. Run the curator bootstrap "
            "to generate the area map, then retry.");
}

TEST(ScopePaths, PrefixesMatchWholeComponents) {
  // A trailing slash on the prefix doesn't matter, and a path counts as lying under itself.
  EXPECT_TRUE(path_matches_prefix("src/lib", "src/lib/"));
  EXPECT_TRUE(path_matches_prefix("src/lib/a.rs", "src/lib"));
  // The text does begin with "src/lib", but the next character is "r" and not a slash.
  EXPECT_FALSE(path_matches_prefix("src/library.rs", "src/lib"));
  EXPECT_TRUE(path_matches_prefix("anything", "/"));
  // Mind the argument order: here the scope path comes first and the file second, the reverse of
  // path_matches_prefix.
  EXPECT_TRUE(review_scope_path_matches(".", "src/a"));
  EXPECT_TRUE(review_scope_path_matches("src", "src/a/b"));
  EXPECT_FALSE(review_scope_path_matches("src/a", "src/b"));
  EXPECT_EQ(retain_paths_not_in({"src/a.rs", "src", "srcx/a.rs"}, {"src/"}), (std::vector<std::string>{"srcx/a.rs"}));
}

TEST(ScopePaths, ManyFilesAgainstManyPathsAgreeWithThePairwiseRule) {
  std::vector<std::string> scope{"a", "a/b/", "c/d", "e/f/g.txt", "zz"};
  std::vector<std::string> files{"a", "a/x", "a/b/c", "ab/c", "c/d/e", "c/dd", "e/f/g.txt", "e/f/g.txt.bak"};
  // The pairwise rule serves as the reference for the prepared lookup. Near misses such as "ab/c",
  // "c/dd" and "e/f/g.txt.bak" share leading text with a scope path without lying under it.
  ScopePrefixes prefixes(scope);
  for (const auto& file : files) {
    bool expected = false;
    for (const auto& path : scope) expected = expected || path_matches_prefix(file, path);
    EXPECT_EQ(prefixes.match(file), expected) << file;
  }
  // Asked after the matching, which is what marks a path as used. "a/b/c" lies under both "a" and
  // "a/b/", so a lookup that stopped at the first hit would leave "a/b/" unmarked.
  EXPECT_TRUE(prefixes.used("a/b/"));
  EXPECT_FALSE(prefixes.used("zz"));
}

}  // namespace
}  // namespace korvane::stage_pipeline
