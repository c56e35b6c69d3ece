// The token comparison: equal only for the same bytes of the same length, so a
// prefix, a longer text or a token differing in its last byte never passes.
#include "base/token_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(TokensEqual, SameBytesOfTheSameLengthOnly) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string presented;
    bool equal;
  } cases[] = {
      {token, true},
      {"0123456789abcdef0123456789abcdee", false},
      {"1123456789abcdef0123456789abcdef", false},
      {token.substr(0, 31), false},
      {token + "0", false},
      {"", false},
      {std::string("0123456789abcdef\0"
                   "123456789abcdef",
                   32),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_equal(c.presented, token), c.equal) << c.presented;
  EXPECT_TRUE(tokens_equal("", ""));
}

}  // namespace
}  // namespace korvane
