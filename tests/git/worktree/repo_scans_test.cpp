// The branch picker's order, the bounded repository walk and the ignore test.
#include "git/worktree/repo_scans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git_fixture.h"

namespace korvane::worktree {
namespace {

using testing::write_text;
namespace fs = std::filesystem;

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return branch_preference_order(a, b) < 0; });
  return names;
}

TEST(BranchPreferenceOrder, PreferredNamesFirstThenBytes) {
  EXPECT_EQ(sorted({"feature/x", "main", "dev", "alpha"}),
            (std::vector<std::string>{"main", "dev", "alpha", "feature/x"}));
  EXPECT_EQ(
      sorted({"release-2", "trunk", "Zeta", "release", "master", "develop", "development", "rel"}),
      (std::vector<std::string>{"master", "development", "develop", "trunk", "release", "Zeta", "rel", "release-2"}));
  EXPECT_EQ(branch_preference_order("main", "main"), std::strong_ordering::equal);
  EXPECT_EQ(branch_preference_order("ab", "abc"), std::strong_ordering::less);
  // Bytes above 0x7f sort after ASCII.
  EXPECT_EQ(branch_preference_order("\xc3\xa9t\xc3\xa9", "z"), std::strong_ordering::greater);
}

class RepoWalkTest : public testing::GitRepoTest {};

TEST_F(RepoWalkTest, WalksThreeLevelsAndSkipsHiddenAndBuildFolders) {
  for (const char* path : {"a/b/c/three.env", "a/b/c/d/four.txt", ".github/workflows/ci.yml",
                           "node_modules/pkg/index.js", "build/out.o", "Pods/x.m", "app/.env.local"}) {
    write(path, "x");
  }
  fs::create_directory_symlink(repo_ / "a", repo_ / "linked");

  RepoScanCollector found;
  walk_dir_recursive(repo_, repo_, 0, found);
  auto has_file = [&](const std::string& path) {
    return std::any_of(found.files.begin(), found.files.end(), [&](const auto& file) { return file.first == path; });
  };
  EXPECT_TRUE(has_file("a/b/c/three.env"));
  EXPECT_TRUE(found.files.count({"app/.env.local", ".env.local"}));
  EXPECT_TRUE(found.files.count({"README.md", "README.md"}));
  EXPECT_TRUE(has_file("src/app.txt"));
  for (const char* hidden : {"a/b/c/d/four.txt", ".github/workflows/ci.yml", "node_modules/pkg/index.js", "build/out.o",
                             "Pods/x.m", ".korvane/config.yaml", "linked/b/c/three.env"}) {
    EXPECT_FALSE(has_file(hidden)) << hidden;
  }
  // Names of entries seen are kept even where the walk does not descend.
  for (const char* name : {"node_modules", ".github", "d", "linked", "three.env"}) {
    EXPECT_TRUE(found.names.count(name)) << name;
  }
  EXPECT_FALSE(found.names.count("four.txt"));
  EXPECT_TRUE(found.extensions.count("env"));
  EXPECT_TRUE(found.extensions.count("local"));
  EXPECT_TRUE(found.extensions.count("md"));
  EXPECT_FALSE(found.extensions.count("o"));
}

TEST_F(RepoWalkTest, AnUnreadableFolderContributesNothing) {
  RepoScanCollector found;
  walk_dir_recursive(repo_, repo_ / "missing", 0, found);
  EXPECT_TRUE(found.names.empty());
  EXPECT_TRUE(found.files.empty());
}

TEST_F(RepoWalkTest, IgnoredPathsAsGitSeesThem) {
  write(".gitignore", "*.log\n");
  write("debug.log", "x");
  EXPECT_TRUE(path_is_git_ignored(repo_, "debug.log", GitTimeLimits{}));
  EXPECT_TRUE(path_is_git_ignored(repo_, repo_ / "deep/more.log", GitTimeLimits{}));
  EXPECT_FALSE(path_is_git_ignored(repo_, "README.md", GitTimeLimits{}));
  EXPECT_FALSE(path_is_git_ignored(repo_, "-q", GitTimeLimits{}));
  const fs::path plain = root_ / "plain";
  fs::create_directories(plain);
  EXPECT_FALSE(path_is_git_ignored(plain, "debug.log", GitTimeLimits{}));
}

}  // namespace
}  // namespace korvane::worktree
