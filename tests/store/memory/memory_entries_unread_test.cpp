// Lines of entries.jsonl the store cannot read (a field of the wrong type, a
// JSON array, a torn last line, bytes that are not UTF-8) hide no other entry,
// are reported, and survive every rewrite in entries.jsonl.unparsed; one id
// held by two lines is reported and changed wherever the listing shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_save.h"
#include "store/memory/memory_external_edits.h"
#include "store/memory/memory_feedback.h"
#include "store/memory/memory_set_aside.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_writes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// Writes entries.jsonl by hand into a temporary project, then lists, rewrites and runs the edit
// detection on it, checking the listing, the reported files and entries.jsonl.unparsed against
// each other. The lines are joined from plain text without any escaping, so importance can be JSON
// of any type and a summary can hold raw bytes, while a quote in a summary would break the line.
// The fixture keeps the folder and wraps the reads; each test changes the file directly or through
// the store and looks again.
std::string entry_line(const std::string& id, const std::string& summary, const std::string& importance = "0.5") {
  return R"({"id":")" + id + R"(","category":"decision","summary":")" + summary + R"(","content":"c","importance":)" +
         importance + R"(,"sourceTaskId":"t","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z"})";
}

class MemoryUnreadLines : public ::testing::Test {
 protected:
  // One cache serves every call of a test, also after the file was changed without it, so stale
  // cached content would show up as a wrong listing.
  mutable MemoryEntriesCache cache_;
  const fs::path& root() const { return root_.path(); }
  fs::path file(std::string_view name) const { return root() / ".korvane/memory" / name; }
  void write_entries(const std::string& text) { support::write_text(file("entries.jsonl"), text); }
  // A missing file gives "(none)", so a test can tell a file that was never created from one that
  // was created empty.
  std::string read(std::string_view name) const {
    return fs::exists(file(name)) ? support::read_text(file(name)) : "(none)";
  }
  // With archived set the list holds archived entries beside the active ones. A failed listing is
  // recorded as a test failure and gives an empty list, so the caller carries on.
  std::vector<std::string> listed_ids(bool archived = false) {
    auto listed = memory_store_list(cache_, root(), archived);
    EXPECT_TRUE(listed) << listed.error();
    std::vector<std::string> ids;
    if (listed)
      for (const auto& item : *listed) ids.push_back(item.entry.id);
    return ids;
  }
  std::vector<std::string> edited_files() {
    auto edits = detect_external_edits(cache_, root());
    EXPECT_TRUE(edits) << edits.error();
    std::vector<std::string> files;
    if (edits)
      for (const auto& edit : *edits) files.push_back(edit.file);
    return files;
  }

 private:
  support::TempFolder root_;
};

TEST_F(MemoryUnreadLines, EachUnreadableLineIsReportedAndKeptAsideByEveryKindOfRewrite) {
  struct Bad {
    std::string name;
    std::string line;     // as it stands in the file, without its line break
    bool last = false;    // written as the file's last line, without a line break
    bool object = false;  // an object with a text id, which the sweeps carry as it is
  };
  // Only the first line is a JSON object with a text id; its importance is a string, so it fails
  // as a record but passes as an object. The others fail both ways: an array is no entry, the
  // third stops inside a string, and the byte e9 before a quote is not valid UTF-8.
  const std::vector<Bad> bads{
      {"wrong field type", entry_line("B1", "typed", "\"high\""), false, true},
      {"json array", R"([{"id":"B2"}])"},
      {"torn last line", R"({"id":"B3","category":"decis)", true},
      {"invalid utf-8", entry_line("B4", "caf\xe9")},
  };
  using Rewrite = std::function<Result<void>(const fs::path&)>;
  struct Way {
    std::string name;
    Rewrite rewrite;
    bool typed;  // reads entries as records, not as JSON objects
  };
  // The first two ways go through the fixture's cache; the sweep and the repair are given only the
  // folder, so the file changes without the cache being told.
  const std::vector<Way> rewrites{
      {"update",
       [this](const fs::path& root) -> Result<void> {
         KORVANE_TRY(
             memory_store_update(nullptr, cache_, root, "G1", MemoryChange{"changed", std::nullopt, std::nullopt}));
         return {};
       },
       true},
      {"archive",
       [this](const fs::path& root) -> Result<void> {
         KORVANE_TRY(memory_store_archive(nullptr, cache_, root, "G2"));
         return {};
       },
       true},
      {"feedback sweep",
       [](const fs::path& root) {
         return record_memory_feedback(root, {{"G1", "t-9", "build", "helpful", "2026-02-01T00:00:00Z"}});
       },
       false},
      {"merge repair",  // what the sync's repair of a merged file writes back: the objects it read
       [](const fs::path& root) -> Result<void> {
         std::vector<nlohmann::json> objects = KORVANE_TRY(load_memory_entries(root));
         // The list holds only what could be read, yet the checks below expect the unread line in
         // entries.jsonl.unparsed, so that line has to come from the file and not from these
         // objects.
         objects.front()["summary"] = "merged";
         return save_memory_entries(root, objects);
       },
       false},
  };
  for (const auto& bad : bads) {
    for (const auto& [rewrite_name, rewrite, typed] : rewrites) {
      SCOPED_TRACE(bad.name + " / " + rewrite_name);
      // Each of the 16 pairs of line and rewrite starts from nothing; a leftover
      // entries.jsonl.unparsed would spoil the count of lines kept aside.
      fs::remove_all(root() / ".korvane");
      const std::string good = entry_line("G1", "first") + "\n" + entry_line("G2", "second") + "\n";
      // A torn line goes last, with no line break after it. The others stand between G1 and G2, so
      // finding G2 shows that reading goes on past a bad line.
      write_entries(bad.last ? good + bad.line
                             : entry_line("G1", "first") + "\n" + bad.line + "\n" + entry_line("G2", "second") + "\n");
      EXPECT_EQ(listed_ids(true).size(), 2u) << "the good entries are all listed";
      auto loaded = load_memory_entries_file(cache_, root());
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(loaded->unread_lines, std::vector<std::string>{bad.line});
      EXPECT_EQ(edited_files(), std::vector<std::string>{"entries.jsonl"}) << "reported to the builder";

      const auto rewritten = rewrite(root());
      ASSERT_TRUE(rewritten) << "a rewrite of the other entries: " << rewritten.error();
      EXPECT_EQ(listed_ids(true).size(), 2u);
      // Two of the 16 pairs come here: the wrongly typed entry under the feedback sweep and under
      // the merge repair. In the other 14 the line moves from entries.jsonl to the file beside it.
      if (bad.object && !typed) {
        // The sweeps carry any object with an id through, as they read it.
        EXPECT_EQ(read("entries.jsonl.unparsed"), "(none)");
        EXPECT_NE(read("entries.jsonl").find(R"("importance":"high")"), std::string::npos);
      } else {
        EXPECT_EQ(read("entries.jsonl.unparsed"), bad.line + "\n");
        EXPECT_EQ(read("entries.jsonl").find(bad.line), std::string::npos);
        EXPECT_EQ(edited_files(), std::vector<std::string>{"entries.jsonl.unparsed"})
            << "the file reads whole again; what it could not read is still named";
      }

      // After a sweep carried the wrongly typed entry along, this is the first rewrite to set it
      // aside. For the other pairs there is nothing new to set aside, so both routes end with
      // exactly one kept line.
      ASSERT_TRUE(
          memory_store_update(nullptr, cache_, root(), "G1", MemoryChange{"again", std::nullopt, std::nullopt}));
      const std::string aside = read("entries.jsonl.unparsed");
      EXPECT_EQ(std::count(aside.begin(), aside.end(), '\n'), 1) << "kept once, not at each rewrite: " << aside;
      // A sweep may have written the object again with its keys in another order, so for that case
      // only the telling field is searched for, not the whole line.
      EXPECT_NE(aside.find(bad.object ? R"("importance":"high")" : bad.line), std::string::npos) << aside;
    }
  }
}

// An editor's save opens the file with a byte-order mark: the first entry is no unread line.
TEST_F(MemoryUnreadLines, AByteOrderMarkOpeningTheFileHidesNoEntry) {
  write_entries("\xEF\xBB\xBF" + entry_line("G1", "first") + "\n" + entry_line("G2", "second") + "\n");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"G1", "G2"}));
  // The mark alone is not reported as an edit of the file.
  EXPECT_TRUE(edited_files().empty());
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), "G2", MemoryChange{"changed", std::nullopt, std::nullopt}));
  EXPECT_EQ(read("entries.jsonl.unparsed"), "(none)");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"G1", "G2"}));
}

// Each rewrite adds what it could not read to what earlier ones kept aside, and
// every such line stays named, with its file and line, wherever it stands.
TEST_F(MemoryUnreadLines, EveryRewriteAddsItsUnreadableLinesToThoseKeptBeforeAndAllStayNamed) {
  using store_paths::SetAsideLine;
  const std::string good = entry_line("G1", "first") + "\n";
  write_entries(good + "{broken one\n");
  EXPECT_EQ(memory_set_aside_lines(cache_, root()).value(),
            (std::vector<SetAsideLine>{{"memory/entries.jsonl", 2, "{broken one"}}));
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), "G1", MemoryChange{"a", std::nullopt, std::nullopt}));
  EXPECT_EQ(read("entries.jsonl.unparsed"), "{broken one\n");
  // Appending like this relies on the rewrite having ended its last line with a line break;
  // otherwise the new text would run into the G1 entry and damage it.
  write_entries(read("entries.jsonl") + "{broken two\n");
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), "G1", MemoryChange{"b", std::nullopt, std::nullopt}));
  EXPECT_EQ(read("entries.jsonl.unparsed"), "{broken one\n{broken two\n");

  EXPECT_EQ(memory_set_aside_lines(cache_, root()).value(),
            (std::vector<SetAsideLine>{{"memory/entries.jsonl.unparsed", 1, "{broken one"},
                                       {"memory/entries.jsonl.unparsed", 2, "{broken two"}}));
  auto edits = detect_external_edits(cache_, root());
  ASSERT_TRUE(edits) << edits.error();
  ASSERT_EQ(edits->size(), 1u);
  EXPECT_EQ(edits->front().file, "entries.jsonl.unparsed");
  // There is one edit for each file, not for each line, so the count is what tells that two lines
  // are waiting.
  EXPECT_EQ(edits->front().set_aside_lines, 2u);
  EXPECT_NE(pending_external_edits_json(*edits).find(R"("setAsideLines":2)"), std::string::npos);
}

TEST_F(MemoryUnreadLines, OneIdHeldTwiceIsReportedAndArchivedOrUpdatedWhereverItIsListed) {
  write_entries(entry_line("D1", "one") + "\n" + entry_line("K1", "kept") + "\n" + entry_line("D1", "two") + "\n");
  // Entries sharing an id are not folded into one: both D1 lines are listed, in file order.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"D1", "K1", "D1"}));
  auto loaded = load_memory_entries_file(cache_, root());
  ASSERT_TRUE(loaded);
  // An id is named once here, although two lines hold it.
  EXPECT_EQ(loaded->duplicate_ids, std::vector<std::string>{"D1"});
  EXPECT_EQ(edited_files(), std::vector<std::string>{"entries.jsonl"});

  auto updated = memory_store_update(nullptr, cache_, root(), "D1", MemoryChange{"same now", std::nullopt, 0.9f});
  ASSERT_TRUE(updated) << updated.error();
  auto listed = memory_store_list(cache_, root(), false);
  ASSERT_TRUE(listed);
  // Both D1 entries must carry the change. Updating only the first match would leave the second
  // with the summary "two" and importance 0.5.
  for (const auto& item : *listed) {
    if (item.entry.id != "D1") continue;
    EXPECT_EQ(item.entry.summary, "same now");
    EXPECT_FLOAT_EQ(item.entry.importance, 0.9f);
  }

  ASSERT_TRUE(memory_store_archive(nullptr, cache_, root(), "D1"));
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"K1"}) << "no active entry of an archived id";
  EXPECT_EQ(listed_ids(true).size(), 3u) << "both lines stay, archived";
  // Both D1 entries are of category decision, so this is the view that would show them; archiving
  // has to reach the view too.
  EXPECT_EQ(read("decisions.md").find("D1"), std::string::npos);
}

}  // namespace
}  // namespace korvane::memory
