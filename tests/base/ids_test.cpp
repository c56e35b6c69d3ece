// ULID and UUID texts: exact encoding, time order, and uniqueness.
#include "base/ids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <set>
#include <thread>

namespace korvane {
namespace {

// Checks id texts in two ways. format_ulid gets fixed times and bytes and must return exact
// strings, while ids from new_ulid, new_ulid_lower and new_uuid_v4 differ on each call, so only
// their form, time prefix, order and distinctness are tested. Both form checks build on
// all_of_alphabet, which is true for an empty text, so they test the length as well.
bool all_of_alphabet(std::string_view text, std::string_view alphabet) {
  return text.find_first_not_of(alphabet) == std::string_view::npos;
}

// 26 Crockford characters in the given case, the first one at most '7' (128 bits in 130).
bool is_ulid_text(const std::string& id, std::string_view alphabet) {
  return id.size() == 26 && id[0] >= '0' && id[0] <= '7' && all_of_alphabet(id, alphabet);
}

bool is_uuid_v4_text(const std::string& id) {
  if (id.size() != 36) return false;
  // The length test above keeps these positions, and 14 and 19 below, inside the string.
  for (std::size_t i : {8u, 13u, 18u, 23u})
    if (id[i] != '-') return false;
  std::string digits = id;
  std::erase(digits, '-');
  // Exactly 32 digits left means the four hyphens checked above were the only ones. Position 14
  // holds the version; position 19 starts with the variant bits 10, which leaves 8, 9, a or b.
  return digits.size() == 32 && all_of_alphabet(digits, "0123456789abcdef") && id[14] == '4' &&
         std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(Ulid, EncodesTimeThenRandomInCrockfordBase32) {
  std::array<std::uint8_t, 10> zeros{};
  std::array<std::uint8_t, 10> ones;
  ones.fill(0xFF);
  EXPECT_EQ(format_ulid(0, zeros), "00000000000000000000000000");
  // The time fills ten characters, five bits each from the right: 1469918176385 mod 32 is 1, and
  // the next five bits give 4, hence the ending 41.
  EXPECT_EQ(format_ulid(1469918176385, zeros), "01ARYZ6S410000000000000000");
  EXPECT_EQ(format_ulid(0xFFFF'FFFF'FFFFull, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  EXPECT_EQ(format_ulid(0, ones), "0000000000ZZZZZZZZZZZZZZZZ");
  // The random part starts right after the 48 time bits: its top bit is bit 79.
  std::array<std::uint8_t, 10> top_bit{};
  top_bit[0] = 0x80;
  // The first five random bits are 10000, which is 16, written G.
  EXPECT_EQ(format_ulid(0, top_bit), "0000000000G000000000000000");
  // Time bits beyond 48 are dropped rather than spilling into the text.
  EXPECT_EQ(format_ulid(0x1'0000'0000'0000ull, zeros), "00000000000000000000000000");
}

TEST(Ulid, FreshIdsHaveTheFormAndTheCurrentTime) {
  using namespace std::chrono;
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string id = new_ulid();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(is_ulid_text(id, "0123456789ABCDEFGHJKMNPQRSTVWXYZ")) << id;
  const std::array<std::uint8_t, 10> zeros{};
  // The alphabet ascends in ASCII, so comparing prefixes as text compares the times. Equality is
  // allowed because all three may fall in one millisecond.
  EXPECT_GE(id.substr(0, 10), format_ulid(before, zeros).substr(0, 10));
  EXPECT_LE(id.substr(0, 10), format_ulid(after, zeros).substr(0, 10));

  const std::string lower = new_ulid_lower();
  EXPECT_TRUE(is_ulid_text(lower, "0123456789abcdefghjkmnpqrstvwxyz")) << lower;
}

TEST(Ulid, SortsByCreationTimeAcrossMilliseconds) {
  std::string previous = new_ulid();
  for (int i = 0; i < 3; ++i) {
    // Within one millisecond the order would rest on the random part, so each id needs a later
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string next = new_ulid();
    EXPECT_LT(previous, next);
    previous = next;
  }
}

TEST(Ids, ThousandsAreDistinct) {
  std::set<std::string> ulids, uuids;
  for (int i = 0; i < 5000; ++i) {
    ulids.insert(new_ulid());
    uuids.insert(new_uuid_v4());
  }
  EXPECT_EQ(ulids.size(), 5000u);
  EXPECT_EQ(uuids.size(), 5000u);
}

TEST(Uuid, IsVersion4Variant1LowerCase) {
  // A random digit at position 19 would pass one round in four, so one id would prove little.
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(is_uuid_v4_text(id)) << id;
  }
}

}  // namespace
}  // namespace korvane
