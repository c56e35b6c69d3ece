// The entries kept between calls: an edit from outside (in place or by a
// rename) is seen by the next listing and kept by the next edit; two threads
// editing at once keep both edits; an edit in place writes what a full
// rewrite writes; a hand-spaced file is still put in the entries' own form;
// the listing's text is the listing written element by element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_writes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

class MemoryEntriesKept : public ::testing::Test {
 protected:
  mutable MemoryEntriesCache cache_;
  const fs::path& root() const { return root_.path(); }
  fs::path entries_file() const { return root() / ".korvane/memory/entries.jsonl"; }
  std::string stored(std::string_view category, std::string_view summary) {
    auto made = memory_store_insert(nullptr, cache_, root(), category, {std::string(summary), "body", 0.5f}, "t");
    EXPECT_TRUE(made) << made.error();
    return made ? made->entry_id : std::string();
  }
  // Every entry in its own form, one a line: what a full rewrite writes.
  std::string own_form_of_file() const {
    std::string text;
    const auto entries = *load_memory_entry_records(cache_, root());
    for (const auto& entry : entries) text += serialize_memory_entry(entry) + "\n";
    return text;
  }
  std::string summary_of(std::string_view id) const {
    const auto entries = *load_memory_entry_records(cache_, root());
    for (const auto& entry : entries)
      if (entry.id == id) return entry.summary;
    return "<none>";
  }

 private:
  support::TempFolder root_;
};

TEST_F(MemoryEntriesKept, AnEditFromOutsideIsSeenAndKept) {
  const std::string first = stored("convention", "first");
  const std::string second = stored("decision", "second");
  ASSERT_EQ(memory_store_list(cache_, root(), false)->size(), 2u);  // kept from here on

  // In place, the same file: the summary gets longer, so does the file.
  std::string text = support::read_text(entries_file());
  text.replace(text.find("\"first\""), 7, "\"first, edited\"");
  { std::ofstream(entries_file(), std::ios::binary | std::ios::trunc) << text; }
  EXPECT_EQ(summary_of(first), "first, edited");
  auto listing = memory_store_listing_text(cache_, root(), false);
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("first, edited"), std::string::npos);

  // By a rename, the same size: only the file's identity tells it apart.
  text.replace(text.find("\"second\""), 8, "\"SECOND\"");
  support::write_text(root() / "replacement", text);
  fs::rename(root() / "replacement", entries_file());
  listing = memory_store_listing_text(cache_, root(), false);
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("SECOND"), std::string::npos);

  // The next edit starts from the file as edited, not from what was kept.
  ASSERT_TRUE(memory_store_archive(nullptr, cache_, root(), second));
  EXPECT_EQ(summary_of(first), "first, edited");
  EXPECT_EQ(summary_of(second), "SECOND");
  EXPECT_EQ(support::read_text(entries_file()), own_form_of_file());
}

TEST_F(MemoryEntriesKept, EditsFromTwoThreadsAtOnceKeepBoth) {
  std::vector<std::string> ids;
  for (int n = 0; n < 8; ++n) ids.push_back(stored(n % 2 ? "pattern" : "workflow", "entry " + std::to_string(n)));
  ASSERT_TRUE(memory_store_list(cache_, root(), false));
  std::thread updating([&] {
    for (int n = 0; n < 8; n += 2)
      EXPECT_TRUE(memory_store_update(nullptr, cache_, root(), ids[n], MemoryChange{.summary = "updated"}));
  });
  std::thread archiving([&] {
    for (int n = 1; n < 8; n += 2) EXPECT_TRUE(memory_store_archive(nullptr, cache_, root(), ids[n]));
  });
  updating.join();
  archiving.join();
  const auto entries = *load_memory_entry_records(cache_, root());
  ASSERT_EQ(entries.size(), 8u);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    EXPECT_EQ(entries[n].id, ids[n]) << "the order of the file is kept";
    if (n % 2) {
      EXPECT_TRUE(entries[n].archived) << n;
    } else {
      EXPECT_EQ(entries[n].summary, "updated") << n;
    }
  }
  EXPECT_EQ(memory_store_list(cache_, root(), false)->size(), 4u);
}

TEST_F(MemoryEntriesKept, AnEditInPlaceWritesWhatARewriteWrites) {
  const std::string a = stored("tech-stack", "a");
  const std::string b = stored("mistake", "b with \"quotes\" and \\ and é");
  const std::string c = stored("preference", "c");
  ASSERT_TRUE(memory_store_list(cache_, root(), true));
  ASSERT_TRUE(
      memory_store_update(nullptr, cache_, root(), b, MemoryChange{.summary = "b, now much longer than before"}));
  ASSERT_TRUE(memory_store_archive(nullptr, cache_, root(), a));
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), c, MemoryChange{.importance = 0.9f}));
  EXPECT_EQ(support::read_text(entries_file()), own_form_of_file());
  EXPECT_EQ(summary_of(b), "b, now much longer than before");
  // A later process reads the same entries from the file alone.
  const auto listed = *memory_store_list(cache_, root(), true);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].entry.id, c);
  EXPECT_EQ(*memory_store_listing_text(cache_, root(), true), memory_listing_json_text(listed));
}

TEST_F(MemoryEntriesKept, AHandSpacedFileIsListedAndPutInOwnForm) {
  const std::string a = stored("decision", "a");
  const std::string b = stored("workflow", "b");
  // Spaces after the colons, a blank line and a line ending in a carriage return.
  std::string text = support::read_text(entries_file());
  std::string spaced;
  for (char ch : text) {
    spaced += ch;
    if (ch == ':') spaced += ' ';
  }
  spaced.insert(spaced.find('\n') + 1, "\n");
  spaced.insert(spaced.rfind('\n'), "\r");
  support::write_text(entries_file(), spaced);

  const auto listed = *memory_store_list(cache_, root(), false);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(*memory_store_listing_text(cache_, root(), false), memory_listing_json_text(listed));
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), a, MemoryChange{.summary = "a2"}));
  EXPECT_EQ(support::read_text(entries_file()), own_form_of_file());
  EXPECT_EQ(summary_of(a), "a2");
  EXPECT_EQ(summary_of(b), "b");
}

}  // namespace
}  // namespace korvane::memory
