// The repository's branch list and the base-branch override check, with real git.
#include <gtest/gtest.h>

#include "commands/tasks/creation/base_branch_override.h"
#include "commands/tasks/creation/repo_branches.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/repo_scans.h"

namespace korvane::creation {
namespace {

using RepoBranchesTest = worktree::testing::GitRepoTest;

// Checks how branches are ordered, how list_repo_branches gathers them from a real repository, and
// which base-branch overrides are accepted. The list and the check belong together: a branch list
// with entries limits an override to those names, while an empty list, as a folder without git
// gives, leaves only the rules for branch names.
TEST(BranchPreferenceOrder, RankedNamesFirstThenByteOrder) {
  std::vector<std::string> names = {"zeta",  "release", "origin/main", "dev",         "Alpha", "main",
                                    "trunk", "develop", "master",      "development", "beta"};
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return worktree::branch_preference_order(a, b) < 0; });
  // Unranked names compare by byte, so "Alpha" comes before "beta". "origin/main" gets no rank
  // from its last part.
  EXPECT_EQ(names, (std::vector<std::string>{"main", "master", "development", "develop", "dev", "trunk", "release",
                                             "Alpha", "beta", "origin/main", "zeta"}));
}

TEST_F(RepoBranchesTest, LocalAndOriginNamesOnceWithoutHead) {
  make_origin();
  git({"branch", "zeta"});
  git({"branch", "dev"});
  // These two exist on origin but not as local branches, so they can only be found through the
  // remote-tracking refs.
  git({"push", "-q", "origin", "main:refs/heads/remote-only", "main:refs/heads/trunk"});
  git({"fetch", "-q", "origin"});
  // Creates refs/remotes/origin/HEAD, a pointer that must not be listed as a branch.
  git({"remote", "set-head", "origin", "main"});
  EXPECT_EQ(list_repo_branches(repo_, {}), (std::vector<std::string>{"main", "dev", "trunk", "remote-only", "zeta"}));
}

TEST_F(RepoBranchesTest, NoGitGivesNoBranches) {
  const auto plain = root_ / "plain";
  std::filesystem::create_directories(plain);
  EXPECT_TRUE(list_repo_branches(plain, {}).empty());
  EXPECT_TRUE(list_repo_branches(root_ / "missing", {}).empty());
}

TEST_F(RepoBranchesTest, OverrideRules) {
  const std::vector<std::string> branches = {"main", "feature/x"};
  struct Case {
    // ok and stored are separate because success with no stored value is a valid outcome: it means
    // no override.
    std::optional<std::string> given;
    std::vector<std::string> branches;
    bool ok;
    std::optional<std::string> stored;
  };
  // Blank input, including the em space U+2003, counts as no override, and outer spaces are
  // trimmed. "feature/y" fails against a list without it but passes with an empty list. The
  // malformed names fail even then, so the name rules do not depend on the list.
  const Case cases[] = {
      {std::nullopt, branches, true, std::nullopt},
      {"", branches, true, std::nullopt},
      {" \t\xE2\x80\x83", branches, true, std::nullopt},
      {"  feature/x ", branches, true, "feature/x"},
      {"feature/y", branches, false, std::nullopt},
      {"feature/y", {}, true, "feature/y"},
      {"-x", {}, false, std::nullopt},
      {"--output=/tmp/out", {}, false, std::nullopt},
      {"a..b", {}, false, std::nullopt},
      {"name.lock", {}, false, std::nullopt},
      {"has space", {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = validate_base_branch_override(c.given, c.branches, repo_, {});
    ASSERT_EQ(result.has_value(), c.ok) << c.given.value_or("<none>") << ": " << (result ? "" : result.error());
    if (result) {
      EXPECT_EQ(*result, c.stored);
    }
  }
}

}  // namespace
}  // namespace korvane::creation
