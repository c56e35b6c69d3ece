// Reading the counts git prints.
#include "git/worktree/repo_queries.h"

#include <gtest/gtest.h>

namespace korvane::worktree {
namespace {

TEST(GitCount, UnsignedDecimalsWithAnOptionalPlus) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> count;
  } cases[] = {
      {"0", 0u},   {"17", 17u}, {"+3", 3u},  {"18446744073709551615", 18446744073709551615u},
      {"", {}},    {"+", {}},   {"-1", {}},  {"18446744073709551616", {}},
      {"1 2", {}}, {"0x1", {}}, {"++1", {}}, {"4\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_git_count(c.text), c.count) << '"' << c.text << '"';
}

}  // namespace
}  // namespace korvane::worktree
