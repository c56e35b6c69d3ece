// ASCII case changes leave everything but the ASCII letters as it is.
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

TEST(AsciiCase, RaisesOnlyAsciiSmallLetters) {
  EXPECT_EQ(ascii_upper("pass über az@`{"), "PASS üBER AZ@`{");
  EXPECT_EQ(ascii_upper('\xA9'), '\xA9');
}

}  // namespace
}  // namespace korvane
