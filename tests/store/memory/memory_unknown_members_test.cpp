// An entry that a newer version wrote with members this one does not know keeps
// them, unchanged and where they stood, through this version's edits of it and of
// the other entries: builders on two versions share the memory through sync.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_writes.h"
#include "records/memory_entry/memory_entry.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

std::string entry_line(const std::string& id) {
  return R"({"id":")" + id + R"(","category":"decision","summary":"s","content":"c","importance":0.5,)" +
         R"("sourceTaskId":"t","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z"})";
}

// This version's own line of the entry, with a newer version's members before its
// first field and between two of its fields.
std::string newer_line(const std::string& summary, const std::string& updated_at) {
  records::MemoryEntry entry;
  entry.id = "N1";
  entry.category = "decision";
  entry.summary = summary;
  entry.content = "c";
  entry.importance = 0.5f;
  entry.source_task_id = "t";
  entry.created_at = "2026-01-01T00:00:00Z";
  entry.updated_at = updated_at;
  std::string line = records::serialize_memory_entry(entry);
  line.insert(1, R"("origin":{"z":1,"a":{"y":null,"b":2}},)");
  line.insert(line.find(R"(,"content":)"), R"(,"tags":["ui","db"])");
  return line;
}

TEST(MemoryUnknownMembers, ANewerVersionsMembersKeepTheirPlacesThroughEditsOfEveryEntry) {
  MemoryEntriesCache cache;
  support::TempFolder project;
  const fs::path file = project.path() / ".korvane/memory/entries.jsonl";
  const std::string newer = newer_line("s", "2026-01-01T00:00:00Z");
  support::write_text(file, newer + "\n" + entry_line("O1") + "\n");
  const auto first_line = [&] {
    const std::string text = support::read_text(file);
    return text.substr(0, text.find('\n'));
  };

  // Another entry edited first, then the newer one itself.
  ASSERT_TRUE(
      memory_store_update(nullptr, cache, project.path(), "O1", MemoryChange{"other", std::nullopt, std::nullopt}));
  EXPECT_EQ(first_line(), newer);
  ASSERT_TRUE(
      memory_store_update(nullptr, cache, project.path(), "N1", MemoryChange{"edited", std::nullopt, std::nullopt}));
  const std::string updated_at = nlohmann::json::parse(first_line())["updatedAt"];
  EXPECT_EQ(first_line(), newer_line("edited", updated_at));

  // As a restart reads them: from the file alone.
  cache.forget(file);
  auto loaded = load_memory_entries_file(cache, project.path());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->entries.size(), 2u);
  EXPECT_TRUE(loaded->unread_lines.empty());
  EXPECT_EQ(loaded->entries[0].summary, "edited");
  EXPECT_EQ(loaded->entries[1].summary, "other");
  EXPECT_FALSE(fs::exists(file.string() + ".unparsed"));
}

}  // namespace
}  // namespace korvane::memory
