// git's version read from `git --version`, written back as text, and asked of
// the git on PATH within a limit.
#include "git/worktree/git_version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::worktree {
namespace {

namespace fs = std::filesystem;

TEST(GitVersion, ParsesTheFirstLineAndFormatsTheThreeNumbers) {
  struct Case {
    const char* text;
    const char* formatted;
  };
  const Case cases[] = {
      {"git version 2.39.5\n", "2.39.5"},
      {"git version 2.45.1.windows.1\r\n", "2.45.1"},
      {"git version 2.39.3 (Apple Git-145)", "2.39.3"},
      {"git version 2.53.9\nsecond line 9.9.9", "2.53.9"},
      {"2.20.0", "2.20.0"},
      {"git version 2", "2.0.0"},
      {"git version 2.x.7", "2.0.7"},
      {"git version 3.1", "3.1.0"},
      {"git version 2.99999999999.1", "2.0.1"},  // a minor past 32 bits reads as none
      {"git version 4294967295.0.0", "4294967295.0.0"},
      {"git version 4294967296.0.0", "unknown"},
      {"git version abc", "unknown"},
      {"git version .39.5", "unknown"},
      {"version 2.39.5", "unknown"},
      {"", "unknown"},
      {"\ngit version 2.39.5", "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_git_version(parse_git_version(c.text)), c.formatted) << c.text;
}

TEST(GitVersion, ReleasesCompareByMajorAndMinorOnly) {
  EXPECT_TRUE(predates({2, 53, 9}, 2, 54));
  EXPECT_FALSE(predates({2, 54, 0}, 2, 54));
  EXPECT_FALSE(predates({3, 0, 0}, 2, 54));
  EXPECT_TRUE(predates({1, 99, 0}, 2, 20));
  EXPECT_FALSE(predates({2, 20, 0}, 2, 20));
}

TEST(GitVersion, TheInstalledGitAnswers) {
  const std::optional<GitVersion> version = installed_git_version();
  ASSERT_TRUE(version.has_value());
  EXPECT_GE(version->major, 2u);
}

// A git that never answers --version must not hold its caller past the limit.
TEST(GitVersion, AHungGitIsGivenUpAtTheLimit) {
  support::TempFolder bin;
  support::write_text(bin.path() / "git", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(bin.path() / "git", fs::perms::owner_all);
  support::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(installed_git_version(std::chrono::milliseconds(300)), std::nullopt);
  // Well short of the hung git's 30 s, however slow its kill on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace korvane::worktree
