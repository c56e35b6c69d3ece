// The item texts from git's output where the repository tests cannot reach
// cheaply: trimming, repeats, CRLF lines, a single overflow path, odd commit lines.
#include <gtest/gtest.h>

#include "knowledge/morning_briefing/briefing_items.h"

namespace korvane::morning_briefing {
namespace {

TEST(BriefingItems, ChangedPathsAreTrimmedFilteredAndKeptOnceInGitOrder) {
  // b.txt comes twice and is kept at its first place, without its blanks and carriage return. The
  // path under a leading .korvane/ is dropped; docs/.korvane/x has that folder deeper down and
  // .korvanex merely begins alike, so both stay.
  EXPECT_EQ(changed_paths("  b.txt \r\n\r\n.korvane/tasks/t/state.json\na.txt\nb.txt\n\tdocs/.korvane/x\n.korvanex\n"),
            (std::vector<std::string>{"b.txt", "a.txt", "docs/.korvane/x", ".korvanex"}));
  EXPECT_TRUE(changed_paths("").empty());
}

TEST(BriefingItems, OneOverflowPathUsesTheSameWording) {
  std::vector<std::string> paths;
  for (int i = 0; i < 21; ++i) paths.push_back("p" + std::to_string(i));
  const auto items = modified_file_items(paths);
  ASSERT_EQ(items.size(), 21u);
  // 21 paths give 20 items of their own and this one for the remaining 21 - 20 = 1; the wording
  // stays plural.
  EXPECT_EQ(items.back().summary, "1 more files changed");
  EXPECT_FALSE(items.back().target.has_value());
  EXPECT_EQ(modified_file_items({paths.begin(), paths.begin() + 20}).size(), 20u) << "twenty: no overflow item";
}

TEST(BriefingItems, LockFileNamesMatchTheLastSegmentExactly) {
  // Three of the six fall out: cargo.lock by its case, yarn.lock.bak by its ending, and
  // pnpm-lock.yaml/x because its last segment is x.
  const auto items = dependency_items(
      {"go.sum", "a/b/Gemfile.lock", "cargo.lock", "yarn.lock.bak", "pnpm-lock.yaml/x", "poetry.lock"});
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id + " " + item.target->path.value());
  EXPECT_EQ(ids, (std::vector<std::string>{"dependency-change-go.sum go.sum",
                                           "dependency-change-Gemfile.lock a/b/Gemfile.lock",
                                           "dependency-change-poetry.lock poetry.lock"}));
}

TEST(BriefingItems, CommitLinesSplitAtTheFirstSpace) {
  // The blank line gives no item. Once trimmed, def5678 has no space to split at, so its summary
  // ends in the joining space; the double spaces inside the first subject stay.
  const auto items = activity_items("abc1234 Fix  the  thing\r\n\n  def5678\nfff0000 a b\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "git-activity-abc1234");
  EXPECT_EQ(items[0].summary, "abc1234 Fix  the  thing");
  EXPECT_EQ(items[1].summary, "def5678 ");
  EXPECT_EQ(items[2].summary, "fff0000 a b");
  for (const auto& item : items) {
    EXPECT_EQ(item.category, records::BriefingCategory::git_activity);
    EXPECT_FALSE(item.detail.has_value());
    EXPECT_FALSE(item.target.has_value());
  }
}

}  // namespace
}  // namespace korvane::morning_briefing
