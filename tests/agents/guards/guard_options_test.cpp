// The guards' command-line convention.
#include "agents/guards/guard_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::guards {
namespace {

TEST(GuardOptions, ScanFollowsTheConvention) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> allow_dir, review_id;
  };
  const Case cases[] = {
      {{"korvane", "__g"}, std::nullopt, std::nullopt},
      {{"korvane", "__g", "--allow-dir", "A"}, "A", std::nullopt},
      {{"korvane", "__g", "--allow-dir", "A", "--allow-dir", "B"}, "B", std::nullopt},
      // A trailing option name unsets the option, whatever came before.
      {{"korvane", "__g", "--allow-dir", "A", "--allow-dir"}, std::nullopt, std::nullopt},
      // The next argument is the value even when it looks like an option; both are consumed.
      {{"korvane", "__g", "--allow-dir", "--review-id", "r1"}, "--review-id", std::nullopt},
      {{"korvane", "__g", "--review-id", "--x", "--allow-dir", " A "}, " A ", "--x"},
      {{"korvane", "__g", "stray", "--other", "--allow-dir", "A", "more"}, "A", std::nullopt},
      {{"korvane", "__g", "--allow-dir", ""}, "", std::nullopt},
      {{"korvane", "__g", "--Allow-Dir", "A"}, std::nullopt, std::nullopt},
      // The guard word itself is not scanned for options.
      {{"korvane", "--allow-dir", "A"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const GuardOptions options(c.args, {"--allow-dir", "--review-id"});
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(options.get("--allow-dir"), c.allow_dir) << shown;
    EXPECT_EQ(options.get("--review-id"), c.review_id) << shown;
    EXPECT_FALSE(options.get("--repo-dir")) << shown;
  }
}

TEST(GuardOptions, ClaimNeedsTheExactWordFirst) {
  const std::vector<std::string_view> exact{"korvane", "__design-write-guard"};
  const std::vector<std::string_view> other_case{"korvane", "__Design-Write-Guard"};
  const std::vector<std::string_view> later{"korvane", "--path", "__design-write-guard"};
  const std::vector<std::string_view> alone{"korvane"};
  EXPECT_TRUE(claims_call(exact, "__design-write-guard"));
  EXPECT_FALSE(claims_call(other_case, "__design-write-guard"));
  EXPECT_FALSE(claims_call(later, "__design-write-guard"));
  EXPECT_FALSE(claims_call(alone, "__design-write-guard"));
}

}  // namespace
}  // namespace korvane::guards
