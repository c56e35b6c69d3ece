// Scalar resolution: which written values read as null, booleans and numbers.
#include "base/yaml/yaml_scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvane::yaml {
namespace {

// The value of key `v` in a one-line document.
struct Value {
  // The document is kept beside the accessor because node() returns a reference into its tree. In
  // a call such as is_null(read(w).node()) the temporary Value lives until the end of the full
  // statement, so the reference may be used there but must not be stored for a later one.
  YamlDocument document;
  const YNode& node() const { return *document.root().pairs.at(0).value; }
};

// Puts the written text behind "v: " so that it is read where a mapping value stands. An empty
// string gives "v: " and a line end, which is a key without a value.
Value read(const std::string& written) {
  auto document = parse_yaml("v: " + written + "\n");
  // The streamed part runs only when the expectation fails, so error() is not called on a parsed
  // document.
  EXPECT_TRUE(document.has_value()) << written << ": " << document.error().text();
  return Value{std::move(*document)};
}

TEST(YamlScalar, NullIsPlainEmptyTildeAndThreeSpellings) {
  for (const char* written : {"", "~", "null", "Null", "NULL"}) EXPECT_TRUE(is_null(read(written).node())) << written;
  // Quotes or a tag take the null meaning away: the empty plain value is null while '' is not, and
  // "!!str null" stays a string. A collection is not null even when it holds nothing.
  for (const char* written : {"nULL", "'null'", "\"~\"", "''", "!!str null", "none", "[]"})
    EXPECT_FALSE(is_null(read(written).node())) << written;
}

TEST(YamlScalar, BooleanIsOneOfSixPlainWords) {
  struct Case {
    const char* written;
    std::optional<bool> value;
  };
  // Mixed case and the yes/no, on/off words give no value, and neither do quoted words. An
  // explicit !!bool tag does not help either: only the untagged plain word counts.
  const Case cases[] = {
      {"true", true},         {"True", true},           {"TRUE", true},
      {"false", false},       {"False", false},         {"FALSE", false},
      {"tRUE", std::nullopt}, {"yes", std::nullopt},    {"no", std::nullopt},
      {"on", std::nullopt},   {"off", std::nullopt},    {"y", std::nullopt},
      {"1", std::nullopt},    {"'true'", std::nullopt}, {"\"false\"", std::nullopt},
      {"", std::nullopt},     {"~", std::nullopt},      {"!!bool true", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(as_bool(read(c.written).node()), c.value) << c.written;
}

TEST(YamlScalar, IntegersWithSignsAndRadixPrefixes) {
  struct Case {
    const char* written;
    bool integer;
    // The defaults let a refused row stop after its second field; the loop skips such rows before
    // it compares sign and magnitude.
    bool negative = false;
    std::uint64_t magnitude = 0;
  };
  // A leading zero does not mean octal: 0777 is 777, while 0o17 is 8 + 7 = 15. Zero has no sign,
  // so -0 reads as not negative. The largest magnitude is 2^64 - 1, and one more is refused
  // instead of wrapping to 0.
  const Case cases[] = {
      {"0", true, false, 0},
      {"42", true, false, 42},
      {"+42", true, false, 42},
      {"-7", true, true, 7},
      {"-0", true, false, 0},
      {"0777", true, false, 777},
      {"0x1F", true, false, 31},
      {"0xff", true, false, 255},
      {"-0x10", true, true, 16},
      {"0o17", true, false, 15},
      {"0b101", true, false, 5},
      {"-0b11", true, true, 3},
      {"18446744073709551615", true, false, 18446744073709551615ull},
      {"18446744073709551616", false},
      {"0x", false},
      {"0o8", false},
      {"0b", false},
      {"0b102", false},
      {"1_000", false},
      {"1.0", false},
      {"1e3", false},
      {"'5'", false},
      {"\"5\"", false},
      {"--5", false},
      {"5 ", true, false, 5},  // trailing space is not part of a plain scalar
      {"", false},
  };
  for (const auto& c : cases) {
    const auto value = as_int(read(c.written).node());
    // Must be an ASSERT, since a wrongly missing or present value makes the comparisons below
    // meaningless; it ends the test at the first such row.
    ASSERT_EQ(value.has_value(), c.integer) << c.written;
    if (!value) continue;
    EXPECT_EQ(value->negative, c.negative) << c.written;
    EXPECT_EQ(value->magnitude, c.magnitude) << c.written;
  }
}

TEST(YamlScalar, IntegerRangeConversions) {
  // The magnitude here is 2^63, one more than the largest positive int64. It fits only together
  // with the minus sign, which is why the same digits without it are refused below and yet fit
  // as_u64.
  EXPECT_EQ(integer_word("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(integer_word("-9223372036854775809")->as_i64().has_value());
  EXPECT_EQ(integer_word("9223372036854775807")->as_i64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(integer_word("9223372036854775808")->as_i64().has_value());
  EXPECT_EQ(integer_word("9223372036854775808")->as_u64(), 9223372036854775808ull);
  EXPECT_FALSE(integer_word("-1")->as_u64().has_value());
}

TEST(YamlScalar, FloatsIncludeIntegersFractionsExponentsAndSpecials) {
  struct Case {
    const char* written;
    std::optional<double> value;
  };
  // Out-of-range exponents still give a value: 1e400 becomes infinity and 1e-400 becomes zero.
  // Infinity needs its leading dot, so the bare word inf has no float value, and a lone dot or an
  // exponent without digits has none either.
  const Case cases[] = {
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2.5E-2", 0.025},
      {"7", 7.0},
      {"0x10", 16.0},
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"1e-400", 0.0},
      {".inf", INFINITY},
      {"-.Inf", -INFINITY},
      {"+.INF", INFINITY},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"e3", std::nullopt},
      {"1e", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"'1.5'", std::nullopt},
      {"1_0.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(as_float(read(c.written).node()), c.value) << c.written;
  // NaN compares unequal to itself, so these spellings cannot stand in the table above and are
  // tested with isnan.
  for (const char* written : {".nan", ".NaN", ".NAN"}) {
    const auto value = as_float(read(written).node());
    ASSERT_TRUE(value.has_value()) << written;
    EXPECT_TRUE(std::isnan(*value)) << written;
  }
}

TEST(YamlScalar, DescribesNodesForTypeErrors) {
  struct Case {
    const char* written;
    const char* description;
  };
  // Integers are described by value, so 0x10 appears as 16, but a float keeps its written digits,
  // as 1.50 shows. Booleans are put in lower case, and a quoted true is described as a string
  // without its own quotes.
  const Case cases[] = {
      {"~", "null"},
      {"", "null"},
      {"True", "boolean `true`"},
      {"false", "boolean `false`"},
      {"0x10", "integer `16`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.50", "floating point `1.50`"},
      {"yes", "string \"yes\""},
      {"'true'", "string \"true\""},
      {"[1]", "sequence"},
      {"{a: 1}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_node(read(c.written).node()), c.description) << c.written;
}

}  // namespace
}  // namespace korvane::yaml
