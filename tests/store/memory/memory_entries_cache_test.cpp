// The kept versions of entries.jsonl are bounded by count and by the bytes
// they hold: the version kept longest ago goes first, and the one kept last
// stays even when it alone holds more than the bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/memory/memory_entries_cache.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// A version whose bytes are `size` bytes of one letter, with one record.
std::shared_ptr<ParsedMemoryEntries> version_of(std::size_t size, char letter) {
  auto parsed = std::make_shared<ParsedMemoryEntries>();
  parsed->bytes.assign(size, letter);
  parsed->entries.resize(1);
  parsed->entries[0].content.assign(size, letter);
  parsed->lines.resize(1);
  return parsed;
}

class MemoryEntriesBoundsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_memory_entries_bounds(default_memory_entries_bounds());
    for (const char* name : {"a", "b", "c", "d"}) forget_memory_entries(file(name));
  }
  static fs::path file(const std::string& project) { return fs::path("/bounds-test") / project / "entries.jsonl"; }
  static bool kept(const std::string& project, const ParsedMemoryEntries& parsed) {
    return memory_entries_with_bytes(file(project), parsed.bytes) != nullptr;
  }
};

TEST_F(MemoryEntriesBoundsTest, TheOldestGoFirstUntilBothBoundsAreMet) {
  const auto a = version_of(1000, 'a');
  const auto b = version_of(1000, 'b');
  const auto c = version_of(1000, 'c');
  const std::size_t each = memory_entries_footprint(*a);
  // The footprint counts the bytes and the record's own copy of its text.
  EXPECT_GE(each, 2000u);
  EXPECT_LT(each, 2000u + 1024u);

  set_memory_entries_bounds({.versions = 4, .bytes = 2 * each});
  keep_memory_entries(file("a"), a, std::nullopt);
  keep_memory_entries(file("b"), b, std::nullopt);
  EXPECT_TRUE(kept("a", *a) && kept("b", *b));
  keep_memory_entries(file("c"), c, std::nullopt);
  EXPECT_FALSE(kept("a", *a)) << "over the bytes bound: the oldest goes";
  EXPECT_TRUE(kept("b", *b) && kept("c", *c));

  // Kept again, a version is the newest: the other goes next.
  keep_memory_entries(file("b"), b, std::nullopt);
  keep_memory_entries(file("a"), a, std::nullopt);
  EXPECT_FALSE(kept("c", *c));
  EXPECT_TRUE(kept("a", *a) && kept("b", *b));

  set_memory_entries_bounds({.versions = 1, .bytes = 10 * each});
  keep_memory_entries(file("c"), c, std::nullopt);
  EXPECT_TRUE(kept("c", *c));
  EXPECT_FALSE(kept("a", *a) || kept("b", *b)) << "the count bound holds as well";
}

TEST_F(MemoryEntriesBoundsTest, TheNewestStaysWhenItAloneIsOverTheBound) {
  const auto small = version_of(100, 's');
  const auto large = version_of(100'000, 'l');
  set_memory_entries_bounds({.versions = 4, .bytes = memory_entries_footprint(*small) * 4});
  keep_memory_entries(file("a"), small, std::nullopt);
  keep_memory_entries(file("b"), large, std::nullopt);
  EXPECT_TRUE(kept("b", *large)) << "the store in use is kept whatever its size";
  EXPECT_FALSE(kept("a", *small));
  // Once a small one is kept after it, the large one is over the bound and goes.
  keep_memory_entries(file("a"), small, std::nullopt);
  EXPECT_TRUE(kept("a", *small));
  EXPECT_FALSE(kept("b", *large));
}

}  // namespace
}  // namespace korvane::memory
