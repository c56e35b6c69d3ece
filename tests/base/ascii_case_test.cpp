// ASCII lower-casing leaves everything but A-Z as it is.
#include "base/ascii_case.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(AsciiCase, LowersOnlyAsciiCapitals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"AZaz09@[`{", "azaz09@[`{"},
      {"ÜBER ÀÉ", "Über ÀÉ"},
      {"Permission Denied (PublicKey)", "permission denied (publickey)"},
  };
  for (const auto& [text, lowered] : cases) EXPECT_EQ(ascii_lower(text), lowered) << text;
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('\xC3'), '\xC3');
}

}  // namespace
}  // namespace korvane
