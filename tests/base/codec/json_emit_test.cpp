// The writer's golden forms: number layout, escapes, repair of invalid UTF-8, both layouts.
#include "base/codec/json_emit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "base/codec/float_text.h"
#include "base/codec/json_parse.h"

namespace korvane::codec {
namespace {

// Compares emitted numbers, strings and layouts with literal texts, then feeds the output back to
// the reader. float_text is tried alone first, and the later tests go through to_compact_json and
// to_pretty_json with both sorted and insertion-ordered nlohmann values. Comparing literals fixes
// the bytes, while reading back shows that no value was lost.
TEST(FloatText, ShortestDigitsLaidOutByMagnitude) {
  // Plain notation runs from 0.00001 up to just below 1e16; beyond either end an exponent is used,
  // as in 1e-6 and 1e16. Whole numbers in plain notation keep ".0", and values that are not finite
  // become null.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {12.0, "12.0"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {1000.0, "1000.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {12345678901234567890.0, "1.2345678901234567e19"},
      {1e21, "1e21"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {0.0000012, "1.2e-6"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float_text(c.value), c.text);
    // The values written as null have no double to read back. Since -0.0 equals 0.0, the sign of
    // zero is checked only by the text comparison above.
    if (std::isfinite(c.value)) {
      // The text reads back as the same double.
      EXPECT_EQ(parse_json(c.text).value().get<double>(), c.value);
    }
  }
}

TEST(JsonEmit, EscapesOnlyWhatJsonRequires) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"tab\tnl\nquote\"slash/", R"("tab\tnl\nquote\"slash/")"},
      {"back\\space\b form\f cr\r", R"("back\\space\b form\f cr\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\""},
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"end\xC3", "\"end\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\t\xFF\n", "\"\\t\xEF\xBF\xBD\\n\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(to_compact_json(nlohmann::json(c.text)), c.json);
  }
}

TEST(JsonEmit, CompactAndPrettyLayouts) {
  // The input starts with "b", but nlohmann::json sorts its keys, so both layouts start with "a".
  // The last number is the largest unsigned 64-bit integer and must not turn into a float.
  const auto value = nlohmann::json::parse(
      R"({"b":[1,-2,{"c":[]}],"a":"x","d":{},"e":null,"f":true,"g":2.0,"h":18446744073709551615})");
  EXPECT_EQ(to_compact_json(value),
            R"({"a":"x","b":[1,-2,{"c":[]}],"d":{},"e":null,"f":true,"g":2.0,"h":18446744073709551615})");
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"a\": \"x\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    -2,\n"
            "    {\n"
            "      \"c\": []\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {},\n"
            "  \"e\": null,\n"
            "  \"f\": true,\n"
            "  \"g\": 2.0,\n"
            "  \"h\": 18446744073709551615\n"
            "}");
  // Empty containers stay on one line even in the pretty layout, and a bare number gets no line
  // break.
  EXPECT_EQ(to_pretty_json(nlohmann::json::array()), "[]");
  EXPECT_EQ(to_pretty_json(nlohmann::json(5)), "5");
  EXPECT_EQ(to_compact_json(nlohmann::json::parse("[[],[[]],{}]")), "[[],[[]],{}]");
}

TEST(JsonEmit, OrderedValuesKeepInsertionOrder) {
  // Unlike nlohmann::json, this type keeps keys as they were added, so "zeta" stays ahead of
  // "alpha" and "y" ahead of "x".
  nlohmann::ordered_json value;
  value["zeta"] = 1;
  value["alpha"] = nlohmann::ordered_json::array({1.5e-7, 1e21});
  value["mid"]["y"] = "é";
  value["mid"]["x"] = nullptr;
  EXPECT_EQ(to_compact_json(value), R"({"zeta":1,"alpha":[1.5e-7,1e21],"mid":{"y":"é","x":null}})");
  EXPECT_EQ(to_pretty_json(value),
            "{\n  \"zeta\": 1,\n  \"alpha\": [\n    1.5e-7,\n    1e21\n  ],\n"
            "  \"mid\": {\n    \"y\": \"é\",\n    \"x\": null\n  }\n}");
}

TEST(JsonEmit, RoundTripsThroughTheReader) {
  const char* texts[] = {
      R"({"a":[1,2.5,-3,1e300,-0.0,"\u0001é"],"b":{"c":{"d":[true,false,null]}}})",
      R"([18446744073709551615,-9223372036854775808,0.1,5e-324])",
      R"("\"\\\/\b\f\n\r\t")",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto first = parse_json(text).value();
    const auto compact = to_compact_json(first);
    EXPECT_EQ(parse_json(compact).value(), first);
    EXPECT_EQ(parse_json(to_pretty_json(first)).value(), first);
    // Compares text rather than values, so it also notices a lost minus sign on -0.0, which the
    // two value comparisons above would let pass.
    EXPECT_EQ(to_compact_json(parse_json(compact).value()), compact);
  }
}

}  // namespace
}  // namespace korvane::codec
