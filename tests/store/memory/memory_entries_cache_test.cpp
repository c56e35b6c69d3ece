// The kept versions of entries.jsonl are bounded by count and by the bytes
// they hold: the version kept longest ago goes first, and the one kept last
// stays even when it alone holds more than the bound. Each state keeps its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_writes.h"
#include "store/state/state.h"
#include "support/temp_folder.h"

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
  static fs::path file(const std::string& project) { return fs::path("/bounds-test") / project / "entries.jsonl"; }
  bool kept(const std::string& project, const ParsedMemoryEntries& parsed) {
    return cache_.with_bytes(file(project), parsed.bytes) != nullptr;
  }
  MemoryEntriesCache cache_;
};

TEST_F(MemoryEntriesBoundsTest, TheOldestGoFirstUntilBothBoundsAreMet) {
  const auto a = version_of(1000, 'a');
  const auto b = version_of(1000, 'b');
  const auto c = version_of(1000, 'c');
  const std::size_t each = memory_entries_footprint(*a);
  // The footprint counts the bytes and the record's own copy of its text.
  EXPECT_GE(each, 2000u);
  EXPECT_LT(each, 2000u + 1024u);

  cache_.set_bounds({.versions = 4, .bytes = 2 * each});
  cache_.keep(file("a"), a, std::nullopt);
  cache_.keep(file("b"), b, std::nullopt);
  EXPECT_TRUE(kept("a", *a) && kept("b", *b));
  cache_.keep(file("c"), c, std::nullopt);
  EXPECT_FALSE(kept("a", *a)) << "over the bytes bound: the oldest goes";
  EXPECT_TRUE(kept("b", *b) && kept("c", *c));

  // Kept again, a version is the newest: the other goes next.
  cache_.keep(file("b"), b, std::nullopt);
  cache_.keep(file("a"), a, std::nullopt);
  EXPECT_FALSE(kept("c", *c));
  EXPECT_TRUE(kept("a", *a) && kept("b", *b));

  cache_.set_bounds({.versions = 1, .bytes = 10 * each});
  cache_.keep(file("c"), c, std::nullopt);
  EXPECT_TRUE(kept("c", *c));
  EXPECT_FALSE(kept("a", *a) || kept("b", *b)) << "the count bound holds as well";
}

TEST_F(MemoryEntriesBoundsTest, TheNewestStaysWhenItAloneIsOverTheBound) {
  const auto small = version_of(100, 's');
  const auto large = version_of(100'000, 'l');
  cache_.set_bounds({.versions = 4, .bytes = memory_entries_footprint(*small) * 4});
  cache_.keep(file("a"), small, std::nullopt);
  cache_.keep(file("b"), large, std::nullopt);
  EXPECT_TRUE(kept("b", *large)) << "the store in use is kept whatever its size";
  EXPECT_FALSE(kept("a", *small));
  // Once a small one is kept after it, the large one is over the bound and goes.
  cache_.keep(file("a"), small, std::nullopt);
  EXPECT_TRUE(kept("a", *small));
  EXPECT_FALSE(kept("b", *large));
}

// Each state reads through its own versions: one state's kept store is neither
// trusted by nor held for another state of the process (a test beside the
// bridge, a second window's state), and each state's bounds are its own.
TEST(MemoryEntriesOfAState, TwoStatesNeverShareAVersion) {
  support::TempFolder project;
  const auto one = state::AppState::create();
  const auto other = state::AppState::create();
  MemoryEntriesCache& ones = memory_entries_cache(*one);
  MemoryEntriesCache& others = memory_entries_cache(*other);
  ASSERT_NE(&ones, &others);
  EXPECT_EQ(&ones, &memory_entries_cache(*one)) << "a state keeps one cache for its life";

  ASSERT_TRUE(memory_store_insert(nullptr, ones, project.path(), "decision", {"Use pnpm", "body", 0.5f}, "t1"));
  const auto bytes = read_memory_entries_bytes(project.path());
  ASSERT_TRUE(bytes && *bytes);
  const fs::path file = entries_jsonl_path(project.path());
  EXPECT_NE(ones.with_bytes(file, **bytes), nullptr);
  EXPECT_EQ(others.with_bytes(file, **bytes), nullptr);

  // Another state's load parses for itself, and its bound leaves the first one's versions alone.
  ASSERT_TRUE(memory_store_list(others, project.path(), false));
  EXPECT_NE(others.with_bytes(file, **bytes), nullptr);
  others.set_bounds({.versions = 1, .bytes = std::size_t{1} << 30});
  others.keep(fs::path("/elsewhere/entries.jsonl"), version_of(10, 'e'), std::nullopt);
  EXPECT_EQ(others.with_bytes(file, **bytes), nullptr) << "its own bound of one version dropped it";
  EXPECT_NE(ones.with_bytes(file, **bytes), nullptr);
}

}  // namespace
}  // namespace korvane::memory
