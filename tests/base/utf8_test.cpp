// UTF-8 helpers: the strict byte rules, White_Space, trimming, replacement and cutting on boundaries.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// One table drives both functions, so the validator and the decoder cannot drift apart: a text
// decodes exactly when it is valid, and one bad sequence refuses the whole text.
TEST(Utf8Validation, StrictRules) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // A plain literal would end at its first NUL when turned into a std::string, so the case holding
  // one passes its length.
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},          // U+20AC
      {"\xF0\x9F\x98\x80", true},      // U+1F600
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},          // U+E000, just above them
      {std::string("a\0b", 3), true},  // NUL is a character
      {"\xC0\xAF", false},             // overlong '/'
      {"\xC1\xBF", false},             // overlong
      {"\xE0\x80\xAF", false},         // overlong 3-byte
      {"\xF0\x80\x80\xAF", false},     // overlong 4-byte
      {"\xED\xA0\x80", false},         // U+D800
      {"\xED\xBF\xBF", false},         // U+DFFF
      {"\xF4\x90\x80\x80", false},     // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},  // lone continuation
      {"\xC3", false},  // truncated at the end
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xC3\x28", false},  // second byte not a continuation
  };
  for (const auto& c : cases) {
    // The bytes may not be printable text, so a failure shows them escaped.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decode_utf8(c.bytes).has_value(), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Decoding, CodePointsAndRoundTrip) {
  // The characters start at bytes 0, 1, 3 and 6, and the text is 10 bytes long. The offsets used
  // below rely on this.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const auto decoded = decode_utf8(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (std::u32string{U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}));
  std::string encoded;
  for (char32_t c : *decoded) append_utf8(encoded, c);
  EXPECT_EQ(encoded, text);

  // Byte 3 is the lead byte of the euro sign. Byte 4 is one of its continuation bytes, and a
  // position at the end of the text is answered with nothing as well.
  const auto euro = decode_utf8_char(text, 3);
  ASSERT_TRUE(euro);
  EXPECT_EQ(euro->code_point, U'\u20AC');
  EXPECT_EQ(euro->length, 3u);
  EXPECT_FALSE(decode_utf8_char(text, 4));  // inside a character
  EXPECT_FALSE(decode_utf8_char(text, text.size()));

  // A surrogate and a value above U+10FFFF have no UTF-8 form. Each is written as U+FFFD, so
  // appending keeps the output valid.
  std::string replaced;
  append_utf8(replaced, 0xD800);
  append_utf8(replaced, 0x110000);
  EXPECT_EQ(replaced, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8WhiteSpace, FollowsTheUnicodeProperty) {
  // 0x2000, 0x2005 and 0x200A sample the two ends and the inside of one unbroken range.
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Near misses: zero-width space, BOM, mongolian vowel separator, file separators.
  const char32_t others[] = {0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x84,   0x86, 0x200B,
                             0x200C, 0x180E, 0xFEFF, 0x2027, 0x2030, 0x3001, U'a'};
  // Many of these sit right beside a member, such as 0x84 and 0x86 around 0x85, or 0x08 and 0x0E
  // around 0x09 to 0x0D, and so catch a range that is off by one.
  for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

// Trimming goes by whole characters, since several kinds of white space take two or three bytes.
// Space between words stays, and a text of nothing else becomes empty.
TEST(Utf8Trim, RemovesWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  word  ", "word"},
      {"\xC2\xA0\xE3\x80\x80word\xE2\x80\xA8\xC2\x85", "word"},  // NBSP, ideographic space, LS, NEL
      {"a b", "a b"},
      {"\xE2\x80\x8Bword\xE2\x80\x8B", "\xE2\x80\x8Bword\xE2\x80\x8B"},  // zero-width space stays
      {" \xC3\xA9 ", "\xC3\xA9"},
      {"\xE2\x80\x83", ""},  // em space alone
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
}

TEST(Utf8Sanitize, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    std::string sanitized;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // An invalid subpart is the longest start of a well-formed sequence, or else a single byte. E2
  // 82 could still become a character, so it gives one replacement. A0 can never follow ED, so ED,
  // A0 and 80 give three. Some literals are cut in two because a following "a" or "b" would be
  // read as a further hex digit of the escape.
  const Case cases[] = {
      {"valid \xC3\xA9", "valid \xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x82", fffd},  // truncated sequence is one subpart
      {"\xE2\x82"
       "a",
       fffd + "a"},
      {"\xF0\x9F\x98", fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate: lead byte alone is the subpart
      {"\xC0\xAF", fffd + fffd},
      {"\x80\x80", fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) {
    const auto out = sanitize_utf8(c.bytes);
    EXPECT_EQ(out, c.sanitized) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(Utf8Cutting, NeverSplitsACharacter) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1 + 2 + 3 + 4 bytes
  // This limit counts code points, not bytes: 2 keeps three bytes, and a limit past the end
  // returns the whole text.
  EXPECT_EQ(truncate_chars(text, 0), "");
  EXPECT_EQ(truncate_chars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(truncate_chars(text, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(truncate_chars(text, 4), text);
  EXPECT_EQ(truncate_chars(text, 40), text);

  struct Case {
    std::size_t max_bytes;
    std::string head;
    std::string tail;
  };
  // The character sizes are 1, 2, 3 and 4 bytes. With 4 bytes allowed, the head stops after 3, as
  // the euro sign would end at byte 6, while the tail is exactly the last character. With 7, the
  // tail takes 3 + 4 bytes and the head stays at 6. Below 4 the tail is empty, because its last
  // character does not fit.
  const Case cases[] = {
      {0, "", ""},
      {1, "a", ""},
      {2, "a", ""},
      {3, "a\xC3\xA9", ""},
      {4, "a\xC3\xA9", "\xF0\x9F\x98\x80"},
      {5, "a\xC3\xA9", "\xF0\x9F\x98\x80"},
      {6, "a\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80"},
      {7, "a\xC3\xA9\xE2\x82\xAC", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {9, "a\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {10, text, text},
      {100, text, text},
  };
  for (const auto& c : cases) {
    // Head and tail are cut separately, so for larger limits they overlap: at 9 both hold the euro
    // sign.
    EXPECT_EQ(head_bytes_at_boundary(text, c.max_bytes), c.head) << c.max_bytes;
    EXPECT_EQ(tail_bytes_at_boundary(text, c.max_bytes), c.tail) << c.max_bytes;
  }
}

}  // namespace
}  // namespace korvane
