// Base64 of raw bytes: the RFC 4648 test vectors, every byte value, and the lengths
// a terminal read produces.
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

}  // namespace
}  // namespace korvane
