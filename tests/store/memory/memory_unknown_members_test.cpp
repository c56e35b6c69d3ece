// An entry that a newer version wrote with members this one does not know keeps
// them, unchanged and in their order, through this version's edits of it and of
// the other entries: builders on two versions share the memory through sync.
#include <gtest/gtest.h>

#include <string>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_writes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

std::string entry_line(const std::string& id, const std::string& newer = "") {
  return R"({"id":")" + id + R"(","category":"decision","summary":"s","content":"c","importance":0.5,)" +
         R"("sourceTaskId":"t","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z")" + newer + "}";
}

TEST(MemoryUnknownMembers, ANewerVersionsMembersOutliveEditsOfEveryEntry) {
  support::TempFolder project;
  const fs::path file = project.path() / ".korvane/memory/entries.jsonl";
  const std::string newer = R"(,"tags":["ui","db"],"origin":{"z":1,"a":{"y":null,"b":2}})";
  support::write_text(file, entry_line("N1", newer) + "\n" + entry_line("O1") + "\n");

  // Another entry edited first, then the newer one itself.
  ASSERT_TRUE(memory_store_update(nullptr, project.path(), "O1", MemoryChange{"other", std::nullopt, std::nullopt}));
  EXPECT_NE(support::read_text(file).find(newer), std::string::npos) << support::read_text(file);
  ASSERT_TRUE(memory_store_update(nullptr, project.path(), "N1", MemoryChange{"edited", std::nullopt, std::nullopt}));

  // As a restart reads them: from the file alone.
  forget_memory_entries(file);
  auto loaded = load_memory_entries_file(project.path());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->entries.size(), 2u);
  EXPECT_TRUE(loaded->unread_lines.empty());
  EXPECT_EQ(loaded->entries[0].summary, "edited");
  EXPECT_EQ(loaded->entries[1].summary, "other");
  const std::string text = support::read_text(file);
  EXPECT_NE(text.find(R"("summary":"edited")"), std::string::npos) << text;
  EXPECT_NE(text.find(newer), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(file.string() + ".unparsed"));
}

}  // namespace
}  // namespace korvane::memory
