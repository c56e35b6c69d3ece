// Writing the memory entries back: one compact line per entry, the folder made
// when missing, and never through a symbolic link into another folder.
#include "store/memory/memory_entries_save.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/memory/memory_store.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// Both tests run save_memory_entries against a fresh temporary folder. One compares the written
// bytes and loads them back, the other puts a symbolic link where the memory folder belongs and
// checks the error text as well as the link's target.
TEST(SaveMemoryEntries, WritesOneCompactLinePerEntryAndReadsBackTheSame) {
  const support::TempFolder root;
  const std::vector<nlohmann::json> entries = {
      {{"id", "m1"}, {"updatedAt", "2026-01-01T00:00:00Z"}, {"summary", "first"}, {"extra", {{"kept", true}}}},
      {{"id", "m2"}, {"updatedAt", "2026-01-02T00:00:00Z"}, {"summary", "zweite \u00e9"}},
  };
  ASSERT_TRUE(save_memory_entries(root.path(), entries).has_value());
  // nlohmann::json keeps object keys sorted, so the first line opens with extra although id is
  // given first above.
  EXPECT_EQ(support::read_text(root.path() / ".korvane/memory/entries.jsonl"),
            "{\"extra\":{\"kept\":true},\"id\":\"m1\",\"summary\":\"first\",\"updatedAt\":\"2026-01-01T00:00:00Z\"}\n"
            "{\"id\":\"m2\",\"summary\":\"zweite \u00e9\",\"updatedAt\":\"2026-01-02T00:00:00Z\"}\n");
  EXPECT_EQ(*load_memory_entries(root.path()), entries);

  // Saving replaces the whole content and does not append: an empty list leaves an empty file,
  // with neither of the two earlier lines in it.
  ASSERT_TRUE(save_memory_entries(root.path(), {}).has_value());
  EXPECT_EQ(support::read_text(root.path() / ".korvane/memory/entries.jsonl"), "");
}

TEST(SaveMemoryEntries, RefusesALinkOnTheWayAndLeavesItsTargetAlone) {
  const support::TempFolder root;
  const fs::path elsewhere = root.path() / "elsewhere";
  support::write_text(elsewhere / "entries.jsonl", "outside\n");
  fs::create_directories(root.path() / ".korvane");
  fs::create_directory_symlink(elsewhere, root.path() / ".korvane/memory");

  auto saved = save_memory_entries(root.path(), std::vector<nlohmann::json>{nlohmann::json{{"id", "m1"}}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("symbolic link"), std::string::npos) << saved.error();
  // The file behind the link bears the same name as the one being saved, so a writer that followed
  // the link would have replaced this text.
  EXPECT_EQ(support::read_text(elsewhere / "entries.jsonl"), "outside\n");
}

}  // namespace
}  // namespace korvane::memory
