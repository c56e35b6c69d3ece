// Base64 of raw bytes: the RFC 4648 test vectors and the lengths a terminal read
// produces; the strict decoder of pasted images.
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(Base64Encode, RfcVectors) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
}

TEST(Base64Encode, HighBytesAndFullReads) {
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
  EXPECT_EQ(base64_encode("\xe2\x82"), "4oI=");  // half of a euro sign
  const std::string full(4096, '\xa7');
  const std::string encoded = base64_encode(full);
  EXPECT_EQ(encoded.size(), 5464u);
  EXPECT_TRUE(encoded.ends_with("="));
}

TEST(DecodeBase64Strict, AcceptsOnlyCanonicalPaddedText) {
  struct Case {
    std::string_view text;
    bool ok;
    std::string_view decoded;
  };
  const Case cases[] = {
      {"", true, ""},          {"Zg==", true, "f"},          {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},   {"Zm9vYmFy", true, "foobar"}, {"+/+/", true, "\xFB\xFF\xBF"},
      {"Zg", false, ""},        // padding missing
      {"Zm8", false, ""},       // padding missing
      {"Zg=", false, ""},       // length not a multiple of four
      {"Zh==", false, ""},      // unused bits set: not the canonical form
      {"Zm9=", false, ""},      // unused bits set
      {"Z===", false, ""},      // too much padding
      {"Zg==Zg==", false, ""},  // padding inside the text
      {"Zm=v", false, ""},      // data after padding
      {"Zm9v\n", false, ""},    // white space
      {"Zm 9", false, ""},      // white space
      {"Zm-_", false, ""},      // URL-safe alphabet
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64_strict(c.text);
    EXPECT_EQ(decoded.has_value(), c.ok) << c.text;
    if (decoded && c.ok) {
      EXPECT_EQ(*decoded, c.decoded) << c.text;
    }
  }
}

}  // namespace
}  // namespace korvane
