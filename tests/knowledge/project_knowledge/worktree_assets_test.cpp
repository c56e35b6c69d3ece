// The ignored local files offered for copying into task worktrees, found in a
// real repository: the .env rules, the walk's limits, the per-kind rules and
// git's verdict on each candidate.
#include "knowledge/project_knowledge/worktree_assets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "git/worktree/git_fixture.h"

namespace korvane::project_knowledge {
namespace {

using namespace worktree::testing;
using AssetPaths = std::vector<std::string>;

// What follows the last dot must be a whole example word, in any case: .env.Sample is refused,
// while .env.examples is taken because it is a different word. A bare dot at the end names no
// variant and is refused as well.
TEST(WorktreeAssetNames, EnvFilesButNotTheirExamples) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {".env", true},          {".env.local", true},    {".env.production", true},
      {".env.example", false}, {".env.Sample", false},  {".env.local.template", false},
      {".env.", false},        {".envrc", false},       {".env-local", false},
      {"env", false},          {".env.examples", true}, {".env.my.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_env_file_name(c.name), c.taken) << c.name;
}

class WorktreeAssets : public GitRepoTest {
 protected:
  void ignore(const std::string& patterns) { write(".gitignore", patterns); }
};

TEST_F(WorktreeAssets, IgnoredCandidatesOfTheRecognisedKindsSortedOnce) {
  // The patterns ignore more than may be offered, so the result shows the other rules at work.
  // .envrc is ignored but its name is not an env file's, and node_modules/pkg/.env is ignored but
  // lies in a folder whose contents are not offered.
  ignore(".env*\n!.env.shared\n.dev.vars\n.npmrc\n.venv/\nnode_modules/\ndeep/\nconfig/master.key\nlocal.properties\n");
  commit_all("ignores");
  for (const char* file :
       {".env", ".env.local", ".env.example", ".env.shared", ".envrc", ".dev.vars", "web/.env.production",
        "deep/a/b/.env", "deep/a/b/c/.env", "node_modules/pkg/.env", "package.json", ".npmrc", "web/.npmrc",
        "pyproject.toml", ".venv/bin/python", "config/master.key", "android/local.properties"}) {
    write(file, "x\n");
  }
  // Tracked despite the pattern: git does not call it ignored.
  git(repo_, {"add", "-f", ".env.shared"});

  // The virtual environment appears as one folder path and not as the files inside it. The list is
  // in byte order, so .dev.vars comes before .env.
  EXPECT_EQ(detect_worktree_assets(repo_, worktree::GitTimeLimits{}),
            (AssetPaths{".dev.vars", ".env", ".env.local", ".npmrc", ".venv", "deep/a/b/.env", "web/.env.production",
                        "web/.npmrc"}))
      << "no Gemfile, no Android marker: their files stay; deep/a/b/c is below the walk's depth";

  // An Android marker anywhere brings its local files in.
  write("android/gradlew", "#!/bin/sh\n");
  // The file was already there and ignored in the first call, so the new marker is what lets it
  // in.
  const auto with_android = detect_worktree_assets(repo_, worktree::GitTimeLimits{});
  EXPECT_NE(std::find(with_android.begin(), with_android.end(), "android/local.properties"), with_android.end());
}

// Folder names that begin with dashes could be taken by git for its own options. Both paths must
// be judged as paths and come back exactly as spelled, with no prefix added.
TEST_F(WorktreeAssets, APathThatLooksLikeAnOptionIsStillAskedAbout) {
  ignore(".env\n");
  write("--exclude-standard/.env", "x\n");
  write("-q/.env", "x\n");
  EXPECT_EQ(detect_worktree_assets(repo_, worktree::GitTimeLimits{}),
            (AssetPaths{"--exclude-standard/.env", "-q/.env"}));
}

// The name alone would qualify, but without a repository there is no verdict that the file is
// ignored, and so it is not offered. A missing folder gives the same empty list.
TEST_F(WorktreeAssets, OutsideARepositoryNothingIsIgnored) {
  const fs::path plain = root_ / "plain";
  fs::create_directories(plain);
  write_text(plain / ".env", "x\n");
  EXPECT_TRUE(detect_worktree_assets(plain, worktree::GitTimeLimits{}).empty());
  EXPECT_TRUE(detect_worktree_assets(root_ / "missing", worktree::GitTimeLimits{}).empty());
}

}  // namespace
}  // namespace korvane::project_knowledge
