// The analytics queue's ring of texts: oldest first under their numbers, within its count
// and its bytes by dropping the oldest, whatever the texts' lengths and however often the
// ring wraps; a text larger than the whole block is refused and changes nothing.
#include "services/telemetry/queued_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korvane::telemetry {
namespace {

std::vector<std::pair<std::uint64_t, std::string>> contents(const QueuedTexts& queue) {
  std::vector<std::pair<std::uint64_t, std::string>> all;
  queue.for_each([&](std::uint64_t sequence, std::string_view text) { all.emplace_back(sequence, std::string(text)); });
  return all;
}

std::string text_of(std::uint64_t sequence, std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (sequence + i) % 26);
  return text;
}

TEST(QueuedTexts, KeepsTheNewestWithinItsCount) {
  QueuedTexts queue(3, 1000);
  EXPECT_TRUE(queue.empty());
  for (std::uint64_t sequence = 0; sequence < 5; ++sequence) ASSERT_TRUE(queue.push(sequence, text_of(sequence, 10)));
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.front_sequence(), 2u);
  EXPECT_EQ(queue.back_sequence(), 4u);
  EXPECT_EQ(contents(queue), (std::vector<std::pair<std::uint64_t, std::string>>{
                                 {2, text_of(2, 10)}, {3, text_of(3, 10)}, {4, text_of(4, 10)}}));
  queue.pop_front();
  queue.pop_front();
  queue.pop_front();
  EXPECT_TRUE(queue.empty());
  ASSERT_TRUE(queue.push(9, "after"));
  EXPECT_EQ(contents(queue), (std::vector<std::pair<std::uint64_t, std::string>>{{9, "after"}}));
}

TEST(QueuedTexts, ATextLargerThanTheBlockIsRefusedAndOneAsLargeAsItTakesItAll) {
  QueuedTexts queue(10, 100);
  ASSERT_TRUE(queue.push(1, text_of(1, 40)));
  EXPECT_FALSE(queue.push(2, text_of(2, 101)));
  EXPECT_EQ(contents(queue), (std::vector<std::pair<std::uint64_t, std::string>>{{1, text_of(1, 40)}}));
  ASSERT_TRUE(queue.push(3, text_of(3, 100)));
  EXPECT_EQ(contents(queue), (std::vector<std::pair<std::uint64_t, std::string>>{{3, text_of(3, 100)}}));
}

// Texts of every length through a small block: what stays is always the newest ones, in
// order, whole, within both bounds; and what the block's room drops leaves it nearly full
// (a ring gives up at most the gap at its end and the one before its oldest text).
TEST(QueuedTexts, AnyLengthsThroughASmallBlockKeepTheNewestWhole) {
  constexpr std::size_t kBytes = 256;
  constexpr std::size_t kLongest = 60;
  QueuedTexts queue(12, kBytes);
  std::mt19937 random(7);
  std::vector<std::string> pushed;
  for (std::uint64_t sequence = 0; sequence < 5000; ++sequence) {
    pushed.push_back(text_of(sequence, random() % (kLongest + 1)));
    ASSERT_TRUE(queue.push(sequence, pushed.back()));
    const auto kept = contents(queue);
    ASSERT_FALSE(kept.empty());
    ASSERT_LE(kept.size(), 12u);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::uint64_t expected = sequence + 1 - kept.size() + i;
      ASSERT_EQ(kept[i].first, expected) << "after " << sequence;
      ASSERT_EQ(kept[i].second, pushed[expected]) << "after " << sequence;
      bytes += kept[i].second.size();
    }
    ASSERT_LE(bytes, kBytes);
    if (kept.size() < 12 && kept.size() <= sequence) {
      ASSERT_GE(bytes + 3 * kLongest, kBytes) << "after " << sequence;
    }
  }
}

}  // namespace
}  // namespace korvane::telemetry
