// The words for found values and the fixed message grammar.
#include "base/codec/codec_error.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace korvane::codec {
namespace {

// Checks the exact text that decoding errors are made of, from the words for a single value up to
// a finished error. A Found describes the value that was met, invalid_type and invalid_value set
// that description beside what was expected, and CodecError's text adds the position when there is
// one. The command argument tests expect the same phrases inside longer messages, so a change of
// wording has to be made in both places.
TEST(Found, Describe) {
  const struct {
    Found found;
    const char* words;
  } cases[] = {
      {Found::null(), "null"},
      {Found::of_bool(true), "boolean `true`"},
      {Found::of_bool(false), "boolean `false`"},
      {Found::of_signed(-7), "integer `-7`"},
      {Found::of_unsigned(std::numeric_limits<std::uint64_t>::max()), "integer `18446744073709551615`"},
      {Found::of_float(1e3), "floating point `1000.0`"},
      {Found::of_float(1.5), "floating point `1.5`"},
      {Found::of_float(1e21), "floating point `1e21`"},
      {Found::of_string("abc"), "string \"abc\""},
      {Found::of_string("a\"b\\c\n\t\r"), "string \"a\\\"b\\\\c\\n\\t\\r\""},
      {Found::of_string(std::string_view("\0\x01\x7f\xC2\x85\xC3\xA9'", 8)),
       "string \"\\0\\u{1}\\u{7f}\\u{85}\xC3\xA9'\""},
      {Found::sequence(), "sequence"},
      {Found::map(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found.describe(), c.words);
}

TEST(Messages, FixedGrammar) {
  constexpr std::array<std::string_view, 1> one{"a"};
  constexpr std::array<std::string_view, 2> two{"fast", "slow"};
  constexpr std::array<std::string_view, 3> three{"a", "b", "c"};
  // The number of allowed names picks the form: one stands alone, two are joined by "or", and
  // three are listed after "one of".
  EXPECT_EQ(unknown_variant("x", one), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", two), "unknown variant `x`, expected `fast` or `slow`");
  EXPECT_EQ(unknown_variant("x", three), "unknown variant `x`, expected one of `a`, `b`, `c`");
  // Singular or plural follows the expected count, not the found one: 0 found with 1 expected
  // gives "1 element".
  EXPECT_EQ(invalid_length(0, "TaxonomyProposal", 1),
            "invalid length 0, expected struct TaxonomyProposal with 1 element");
  EXPECT_EQ(invalid_length(2, "BuilderIdentity", 7),
            "invalid length 2, expected struct BuilderIdentity with 7 elements");
  EXPECT_EQ(fewer_elements(33), "invalid length 33, expected fewer elements in array");
  EXPECT_EQ(invalid_value(Found::of_signed(-1), "u32"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(invalid_type(Found::null(), "a string"), "invalid type: null, expected a string");
  EXPECT_EQ(missing_field("id"), "missing field `id`");
  EXPECT_EQ(duplicate_field("status"), "duplicate field `status`");
  // Column 0 is printed like any other. In the next case there is no position, and the "a.b" held
  // by the error does not appear in its text.
  EXPECT_EQ((CodecError{"trailing characters", Pos{3, 0}, {}}.text()), "trailing characters at line 3 column 0");
  EXPECT_EQ((CodecError{"missing field `id`", std::nullopt, "a.b"}.text()), "missing field `id`");
}

}  // namespace
}  // namespace korvane::codec
