// The strict text reader: values it accepts and the exact message and position of each
// malformed input.
#include "base/codec/json_parse.h"
#include "base/codec/json_plain_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvane::codec {
namespace {

struct BadText {
  std::string text;
  std::string message;  // with its position
};

TEST(ParseJson, MalformedTextGivesMessageAndPosition) {
  const BadText cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\f{}", "expected value at line 1 column 1"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,\n  ]", "trailing comma at line 2 column 3"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"123abc", "trailing characters at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n  x", "trailing characters at line 3 column 3"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"\"a", "EOF while parsing a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\xC3\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},  // UTF-8 surrogate
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},      // overlong
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = parse_json(c.text);
    // An accepted text ends the whole test here, because there is no error to read from such a
    // result; a wrong message only marks its own case and the loop goes on.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), c.message);
  }
}

// The limit counts open arrays and objects together: 127 levels pass, and the 128th opening
// bracket is refused as soon as it is met.
TEST(ParseJson, NestingStopsAt128Levels) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok).has_value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  const auto result = parse_json(deep);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "recursion limit exceeded at line 1 column 128");

  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  // Each level adds five bytes, so the 128th brace stands at 127 * 5 + 1 = 636. The text is never
  // closed, yet the limit is reported rather than the missing end because it is reached first.
  EXPECT_EQ(parse_json(objects).error().text(), "recursion limit exceeded at line 1 column 636");
}

// The kind of a number follows from its spelling and size: whole numbers without a minus are
// unsigned, those with one are signed, and whatever fits neither 64-bit range, or has a fraction
// or exponent, becomes a double. The record reader's messages depend on this choice.
TEST(ParseJson, KeepsTheKindsOfNumbers) {
  const auto max_unsigned = parse_json("18446744073709551615").value();
  EXPECT_TRUE(max_unsigned.is_number_unsigned());
  EXPECT_EQ(max_unsigned.get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());

  // One more than the largest unsigned 64-bit value is 2^64, which falls back to a double instead
  // of failing or wrapping.
  const auto past_unsigned = parse_json("18446744073709551616").value();
  EXPECT_TRUE(past_unsigned.is_number_float());
  EXPECT_DOUBLE_EQ(past_unsigned.get<double>(), 18446744073709551616.0);

  const auto min_signed = parse_json("-9223372036854775808").value();
  // In nlohmann::json is_number_integer() is also true for unsigned values, so the second check is
  // what proves the signed kind.
  EXPECT_TRUE(min_signed.is_number_integer() && !min_signed.is_number_unsigned());
  EXPECT_EQ(min_signed.get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());

  EXPECT_TRUE(parse_json("-9223372036854775809").value().is_number_float());
  EXPECT_TRUE(parse_json("7").value().is_number_unsigned());
  EXPECT_TRUE(parse_json("-7").value().is_number_integer());

  // An integer can't hold the sign of zero, so "-0" is read as a double. Comparing would not show
  // the sign, as -0.0 == 0.0, hence signbit.
  const auto negative_zero = parse_json("-0").value();
  EXPECT_TRUE(negative_zero.is_number_float());
  EXPECT_TRUE(std::signbit(negative_zero.get<double>()));

  EXPECT_TRUE(parse_json("1.0").value().is_number_float());
  EXPECT_EQ(parse_json("1E2").value().get<double>(), 100.0);
  EXPECT_EQ(parse_json("2.5e-1").value().get<double>(), 0.25);
  EXPECT_EQ(parse_json("0.1").value().get<double>(), 0.1);
  // Too small a number rounds to zero and is accepted, unlike 1e400 in the malformed cases, which
  // is out of range.
  EXPECT_EQ(parse_json("1e-400").value().get<double>(), 0.0);
  EXPECT_EQ(parse_json("1.7976931348623157e308").value().get<double>(), std::numeric_limits<double>::max());
}

TEST(ParseJson, DecodesStringsAndKeepsTheLastOfTwoKeys) {
  EXPECT_EQ(parse_json(R"("\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t")").value(), "\xC3\xA9\xF0\x9F\x98\x80\"\\/\b\f\n\r\t");
  // The length is given explicitly because a zero byte in a plain literal would end the expected
  // string early.
  EXPECT_EQ(parse_json(R"("\u0000")").value().get<std::string>(), std::string(1, '\0'));
  // The second character is U+10FFFF, the highest code point there is, so its bytes mark the upper
  // edge of valid UTF-8.
  EXPECT_EQ(parse_json("\"\xE2\x80\x94 \xF4\x8F\xBF\xBF\"").value(), "\xE2\x80\x94 \xF4\x8F\xBF\xBF");

  // The second "a" replaces the first value as a whole, though the kinds differ; nothing is
  // merged.
  const auto object = parse_json(R"({"a":1,"b":{"c":true},"a":[null,false]})").value();
  EXPECT_EQ(object, nlohmann::json::parse(R"({"a":[null,false],"b":{"c":true}})"));
  EXPECT_EQ(parse_json(" \t\r\n{ \"k\" : [ ] , \"l\" : { } }\n\n").value(),
            nlohmann::json::parse(R"({"k":[],"l":{}})"));
}

// Strings are scanned eight bytes at a time: every byte value at every place of a word,
// and in the tail after the last whole word, must stop the run exactly where it stands.
TEST(ParseJson, EveryByteThatEndsAPlainRunIsFoundWhereverItStands) {
  // 0x7F counts as plain: JSON requires escapes only for bytes below 0x20, the quote and the
  // backslash. Bytes from 0x80 up end the run because their UTF-8 form has yet to be checked.
  const auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; };
  constexpr std::size_t kLength = 21;  // two whole words and a tail of five
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    for (std::size_t at = 0; at < kLength; ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
      std::string text(kLength, 'a');
      text[at] = static_cast<char>(c);
      const std::size_t run = json_plain_run(text.data(), text.data() + text.size());
      // A plain byte leaves the run at all 21 bytes; another byte at index 10, say, must give 10,
      // even though it stands inside the second word.
      ASSERT_EQ(run, plain(c) ? kLength : at);
      // The quote and the backslash are left out because they are legal inside a text: one would
      // close the string early, the other begin an escape, so the error would not stand at this
      // byte. A byte from 0x80 up is always wrong here, since no valid continuation follows it.
      if ((c < 0x20 && c != '\n') || c >= 0x80) {
        // The reader names the byte where it stands, not a byte of the next word (a
        // line feed starts the next line, where its place is counted from).
        const auto read = parse_json("\"" + text + "\"");
        ASSERT_FALSE(read.has_value());
        // The opening quote takes column 1 and `at` counts from 0, so the byte at index 0 stands
        // in column 2.
        const std::string place = "at line 1 column " + std::to_string(at + 2);
        EXPECT_NE(read.error().text().find(place), std::string::npos) << read.error().text();
      }
    }
  }
  // A byte 0x80 and above next to one below 0x20 borrows across bytes in the word
  // arithmetic; each still ends the run at the first of them.
  const std::string mixed = std::string("abcdefg\xC3\x1F") + "hijklmno";
  // 0xC3 is the last byte of the first word and 0x1F the first of the next, so the run ends at
  // index 7.
  EXPECT_EQ(json_plain_run(mixed.data(), mixed.data() + mixed.size()), 7u);
  // The escapes stand in a literal of their own because the letters a to f after \x1F would be
  // read as further hex digits.
  const std::string borrow = std::string("abcdefgh") + "\x20\x1F" + "abcdef";
  // The space at index 8 is plain and the 0x1F at 9 is not, so an answer of 8 would mean the space
  // was taken for a control byte.
  EXPECT_EQ(json_plain_run(borrow.data(), borrow.data() + borrow.size()), 9u);
}

}  // namespace
}  // namespace korvane::codec
