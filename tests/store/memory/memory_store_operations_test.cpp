// The store's four writes on real files: each step of a table changes
// entries.jsonl and leaves the five views exactly as shown, their emit hashes
// recorded; the refusals write nothing; a view that cannot be written keeps its
// error and names the stored entry; unchanged files are not written again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_views.h"
#include "store/memory/memory_writes.h"
#include "platform/headless/headless_shell.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// The exact text of each view without active entries, blank lines included. The tests use it for
// views that a step does not mention and for views whose entries have been archived.
const std::map<std::string, std::string> kEmptyViews{
    {"project-facts.md", "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n\n## Patterns\n\n\n"},
    {"builder-preferences.md", "# Builder Preferences\n\n## Preferences\n\n\n## Corrections\n\n\n"},
    {"decisions.md", "# Past Decisions\n\n## Decisions\n\n\n"},
    {"workflows.md", "# Proven Workflows\n\n## Workflows\n\n\n"},
    {"mistakes.md", "# Mistake Patterns\n\n## Mistakes\n\n\n## Anti-Patterns\n\n\n"},
};

class MemoryStoreOperations : public ::testing::Test {
 protected:
  mutable MemoryEntriesCache cache_;
  const fs::path& root() const { return root_.path(); }
  fs::path folder() const { return root() / ".korvane/memory"; }
  std::string read(std::string_view name) const { return support::read_text(folder() / name); }
  // Gives 0 for a missing file. Replacing a file with a new one changes its inode number, so an
  // equal number before and after a call shows that the file was left in place.
  ino_t inode(std::string_view name) const {
    struct stat info {};
    return ::stat((folder() / name).c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // `$name` in a template becomes the id stored under that name.
  std::string fill(std::string text) const {
    for (const auto& [name, id] : ids_) {
      // The search restarts from the beginning after each replacement, which ends because ids hold
      // no dollar sign. Names are matched as plain prefixes, so $A would also match inside $AB;
      // keep names to single letters. A name without a stored id stays in the text and makes the
      // comparison fail.
      for (auto at = text.find("$" + name); at != std::string::npos; at = text.find("$" + name))
        text.replace(at, name.size() + 1, id);
    }
    return text;
  }
  std::map<std::string, std::string> ids_;

 private:
  support::TempFolder root_;
};

TEST_F(MemoryStoreOperations, EachWriteLeavesTheViewsAsShown) {
  using Step = std::function<Result<StoredMemory>()>;
  struct Case {
    std::string name;  // the id is kept under this name
    Step step;
    // Lists the full expected state after the step, not just the change, so text from earlier
    // steps is repeated.
    std::map<std::string, std::string> views;  // the rest are empty
  };
  // The steps build on one another and must run in this order. They are lambdas because ids_ is
  // still empty while the table is built; a step such as the supersede looks up the id of A when
  // it is called.
  const std::vector<Case> cases{
      {"A",
       [&] {
         // Spaces around the summary and the line feed after the content are trimmed before
         // storing, and the view does not add a second full stop to content that has one.
         return memory_store_insert(nullptr, cache_, root(), "decision",
                                    {"  Use pnpm ", "The lockfile is pnpm's.\n", 0.9f}, "t-1");
       },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$A] **Use pnpm** -- The lockfile is pnpm's. [source: t-1, importance: "
         "0.9]\n\n"}}},
      {"B",
       [&] {
         // An importance of 1.7 is clamped to 1.0, and the view closes content without a full stop
         // with one. A convention goes to project-facts.md, so decisions.md must stay as it was.
         return memory_store_insert(nullptr, cache_, root(), "convention", {"Tabs", "Tabs over spaces", 1.7f}, "t-2");
       },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$A] **Use pnpm** -- The lockfile is pnpm's. [source: t-1, importance: "
         "0.9]\n\n"},
        {"project-facts.md",
         "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n- [$B] **Tabs** -- Tabs over spaces. [source: t-2, "
         "importance: 1.0]\n\n## Patterns\n\n\n"}}},
      {"C",
       [&] {
         // Below the range, -0.2 becomes 0.0. The next step updates this same entry with NAN,
         // which has no nearest bound, and the view then shows 0.5.
         return memory_store_insert(nullptr, cache_, root(), "decision", {"Old", "Older", -0.2f}, "t-3");
       },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$A] **Use pnpm** -- The lockfile is pnpm's. [source: t-1, importance: "
         "0.9]\n"
         "- [$C] **Old** -- Older. [source: t-3, importance: 0.0]\n\n"},
        {"project-facts.md",
         "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n- [$B] **Tabs** -- Tabs over spaces. [source: t-2, "
         "importance: 1.0]\n\n## Patterns\n\n\n"}}},
      {"C",
       [&] { return memory_store_update(nullptr, cache_, root(), ids_["C"], MemoryChange{.importance = NAN}); },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$A] **Use pnpm** -- The lockfile is pnpm's. [source: t-1, importance: "
         "0.9]\n"
         "- [$C] **Old** -- Older. [source: t-3, importance: 0.5]\n\n"},
        {"project-facts.md",
         "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n- [$B] **Tabs** -- Tabs over spaces. [source: t-2, "
         "importance: 1.0]\n\n## Patterns\n\n\n"}}},
      {"D",
       [&] {
         // No category is passed: the new entry takes that of the one it replaces. A leaves the
         // view because superseding archives it.
         return memory_store_supersede(nullptr, cache_, root(), ids_["A"], {"Use pnpm 9", "Pinned.", 0.4f}, "t-4");
       },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$C] **Old** -- Older. [source: t-3, importance: 0.5]\n"
         "- [$D] **Use pnpm 9** -- Pinned. [source: t-4, importance: 0.4]\n\n"},
        {"project-facts.md",
         "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n- [$B] **Tabs** -- Tabs over spaces. [source: t-2, "
         "importance: 1.0]\n\n## Patterns\n\n\n"}}},
      {"B",
       [&] { return memory_store_archive(nullptr, cache_, root(), ids_["B"]); },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$C] **Old** -- Older. [source: t-3, importance: 0.5]\n"
         "- [$D] **Use pnpm 9** -- Pinned. [source: t-4, importance: 0.4]\n\n"}}},
      // Archiving again succeeds and changes no view.
      {"B",
       [&] { return memory_store_archive(nullptr, cache_, root(), ids_["B"]); },
       {{"decisions.md",
         "# Past Decisions\n\n## Decisions\n\n- [$C] **Old** -- Older. [source: t-3, importance: 0.5]\n"
         "- [$D] **Use pnpm 9** -- Pinned. [source: t-4, importance: 0.4]\n\n"}}},
  };
  for (const Case& c : cases) {
    auto stored = c.step();
    // Has to stop the test, since later steps look up ids stored by earlier ones.
    ASSERT_TRUE(stored) << c.name << ": " << stored.error();
    // The id must be stored before the views are compared, because fill needs it for the entry
    // this step has just made.
    ids_[c.name] = stored->entry_id;
    EXPECT_EQ(stored->view_file, stored->entry.category == "convention" ? "project-facts.md" : "decisions.md");
    const auto hashes = load_project_memory_meta(root()).last_emit_hashes;
    ASSERT_TRUE(hashes);
    // Runs over the five views and not over the expected ones, so a step that touches a view it
    // should leave alone is caught too.
    for (const auto& [file, empty] : kEmptyViews) {
      auto expected = c.views.find(file);
      EXPECT_EQ(read(file), expected == c.views.end() ? empty : fill(expected->second)) << c.name << " " << file;
      // The recorded hash must match the file after each step, including for views the step did
      // not change.
      EXPECT_EQ(hashes->at(file), sha256_hex(read(file))) << file;
    }
  }

  const auto entries = *load_memory_entry_records(cache_, root());
  // Seven steps leave four entries: update and archive change an entry in place, and supersede
  // adds one while keeping the old.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].id, ids_["A"]);
  EXPECT_TRUE(entries[0].archived);
  // The link is kept on both sides: A names its successor D, and D names A below.
  EXPECT_EQ(entries[0].superseded_by, ids_["D"]);
  EXPECT_EQ(entries[3].id, ids_["D"]);
  EXPECT_EQ(entries[3].supersedes, ids_["A"]);
  EXPECT_EQ(entries[3].category, "decision");
  // A new entry takes one timestamp for both fields.
  EXPECT_EQ(entries[3].created_at, entries[3].updated_at);
  EXPECT_EQ(entries[0].summary, "Use pnpm");
  EXPECT_EQ(entries[0].content, "The lockfile is pnpm's.");
  EXPECT_EQ(entries[0].id.size(), 26u);

  const auto active = *memory_store_list(cache_, root(), false);
  // A is superseded and B archived, which leaves C and D. Passing true below brings the archived
  // ones back, making four.
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].entry.id, ids_["C"]);
  EXPECT_EQ(active[1].category_label, "Decisions");
  EXPECT_EQ(memory_store_list(cache_, root(), true)->size(), 4u);
}

TEST_F(MemoryStoreOperations, RefusalsWriteNothing) {
  // Category names are matched with case: decision is accepted in the table above, Decision is
  // not.
  auto unknown = memory_store_insert(nullptr, cache_, root(), "Decision", {"s", "c", 0.5f}, "t");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown memory category: Decision");
  EXPECT_FALSE(fs::exists(folder()));
  // The three calls run while the list is built, before the first check in the body, so the folder
  // check after the loop covers them together.
  for (auto refused : {memory_store_update(nullptr, cache_, root(), "nope", MemoryChange{}),
                       memory_store_archive(nullptr, cache_, root(), "nope"),
                       memory_store_supersede(nullptr, cache_, root(), "nope", {"s", "c", 0.5f}, "t")}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Memory entry not found: nope");
  }
  EXPECT_FALSE(fs::exists(folder()));

  // An entry of an unknown category loads but cannot be changed.
  support::write_text(folder() / "entries.jsonl",
                      R"({"id":"x","category":"other","summary":"s","content":"c","importance":0.5,)"
                      R"("sourceTaskId":"t","createdAt":"c","updatedAt":"u"})"
                      "\n");
  auto odd = memory_store_archive(nullptr, cache_, root(), "x");
  ASSERT_FALSE(odd);
  // The error is about the category and not a missing entry, so the id was found first and the
  // change refused afterwards.
  EXPECT_EQ(odd.error(), "Unknown memory category: other");
  // The listing leaves out an entry whose category has no view, even when archived ones are asked
  // for.
  EXPECT_TRUE(memory_store_list(cache_, root(), true)->empty());
}

TEST_F(MemoryStoreOperations, LinesThatDoNotReadAreKeptAsideAndBothEntriesOfOneIdAreChanged) {
  const std::string line = R"({"id":"dup","category":"workflow","summary":"first","content":"c","importance":0.5,)"
                           R"("sourceTaskId":"t","createdAt":"c","updatedAt":"u"})";
  // Same id, different summary, so the two lines are separate entries that one id refers to.
  std::string second = line;
  second.replace(second.find("first"), 5, "later");
  // Between the two good lines are one of spaces and one that is not JSON; the second good line
  // ends in CRLF and must still be read.
  support::write_text(folder() / "entries.jsonl", line + "\n  \n{broken\n" + second + "\r\n");
  ASSERT_EQ(load_memory_entry_records(cache_, root())->size(), 2u);
  auto archived = memory_store_archive(nullptr, cache_, root(), "dup");
  ASSERT_TRUE(archived) << archived.error();
  const auto entries = *load_memory_entry_records(cache_, root());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].archived);
  EXPECT_TRUE(entries[1].archived) << "the listing showed both; neither may stay active";
  // Had either copy stayed active, it would still be rendered here.
  EXPECT_EQ(read("workflows.md"), kEmptyViews.at("workflows.md"));
  // Rewriting entries.jsonl would lose the line that could not be read, so it is moved to this
  // file. The line of spaces is not kept.
  EXPECT_EQ(read("entries.jsonl.unparsed"), "{broken\n");
}

TEST_F(MemoryStoreOperations, AViewThatCannotBeWrittenNamesTheStoredEntry) {
  // A folder with a file in it where workflows.md belongs cannot be replaced.
  support::write_text(folder() / "workflows.md" / "inside", "x");
  // A workflow: the save renders its view, and the missing views before it.
  auto stored = memory_store_insert(nullptr, cache_, root(), "workflow", {"s", "c", 0.5f}, "t");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Failed to regenerate workflows.md: ")) << stored.error();
  // The entry is saved before the views are rendered, so a failed call can still have stored it.
  // The id in the error tells the caller so; repeating the insert would add a second entry.
  const auto entries = *load_memory_entry_records(cache_, root());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(stored.error().ends_with("(entry " + entries[0].id + " was stored)")) << stored.error();
  // Rendering goes in a fixed order and stops at the first failure: decisions.md comes before
  // workflows.md and is written, mistakes.md comes after it and is not.
  EXPECT_EQ(read("decisions.md"), kEmptyViews.at("decisions.md"));
  EXPECT_FALSE(fs::exists(folder() / "mistakes.md"));
  const auto hashes = *load_project_memory_meta(root()).last_emit_hashes;
  // Hashes are recorded for the three views written before the failure: project facts, builder
  // preferences and decisions. The failed view gets none, so the record does not claim text that
  // is not on disk.
  EXPECT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes.count("workflows.md"), 0u);
  EXPECT_EQ(hashes.at("project-facts.md"), sha256_hex(read("project-facts.md")));
}

TEST_F(MemoryStoreOperations, UnchangedFilesAreNotWrittenAgain) {
  auto stored = memory_store_insert(nullptr, cache_, root(), "workflow", {"s", "c", 0.5f}, "t");
  ASSERT_TRUE(stored) << stored.error();
  std::map<std::string, ino_t> before;
  for (const auto& name : {"entries.jsonl", "project.json", "workflows.md", "decisions.md"}) before[name] = inode(name);
  const auto entries = *load_memory_entry_records(cache_, root());
  const MemoryLock held = *lock_memory(root());
  ASSERT_TRUE(save_memory_entries(cache_, root(), entries, held));
  // Saving identical entries compares equal with what is stored, so neither the entries, the
  // metadata nor the views are replaced.
  for (const auto& [name, node] : before) EXPECT_EQ(inode(name), node) << name;
  // A changed entry rewrites entries.jsonl and its own view only.
  ASSERT_TRUE(memory_store_update(nullptr, cache_, root(), stored->entry_id, MemoryChange{.summary = "new"}));
  EXPECT_NE(inode("entries.jsonl"), before["entries.jsonl"]);
  // The summary is part of the rendered line, so this view changes; decisions.md holds no workflow
  // and keeps its file.
  EXPECT_NE(inode("workflows.md"), before["workflows.md"]);
  EXPECT_EQ(inode("decisions.md"), before["decisions.md"]);
}

TEST_F(MemoryStoreOperations, ASuccessfulWriteAnnouncesItselfOnTheMainThread) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto stored = memory_store_insert(shell, cache_, root(), "preference", {"s", "c", 0.5f}, "t");
  ASSERT_TRUE(stored);
  // A refused write must not announce anything, which the count of two below relies on.
  ASSERT_FALSE(memory_store_update(shell, cache_, root(), "nope", MemoryChange{}));
  auto superseding = memory_store_supersede(shell, cache_, root(), stored->entry_id, {"s2", "c2", 0.5f}, "t");
  ASSERT_TRUE(superseding);
  // The calls only queue their events; these go out when the shell runs its pending work, as the
  // main loop would.
  EXPECT_TRUE(shell->emits().empty());
  shell->run_pending();
  const auto emits = shell->emits();
  ASSERT_EQ(emits.size(), 2u);
  EXPECT_EQ(emits[0].event, "memory:entries-changed");
  EXPECT_EQ(emits[0].payload_json,
            R"({"action":"insert","id":")" + stored->entry_id + R"(","file":"builder-preferences.md"})");
  // The event carries the id of the new entry, not of the one it replaced.
  EXPECT_EQ(emits[1].payload_json,
            R"({"action":"supersede","id":")" + superseding->entry_id + R"(","file":"builder-preferences.md"})");
}

}  // namespace
}  // namespace korvane::memory

namespace korvane::memory {
namespace {

// The listing text is written directly, without building a JSON tree, and has to match the tree's
// output byte for byte, key order and escapes included.
TEST(MemoryListingText, WritesWhatTheEntriesValueTreesWouldSay) {
  std::vector<MemoryEntryListing> listed;
  for (const float importance : {0.7f, 1.0f, 0.0f, 0.123456f}) {
    // The values sit at the edges of JSON writing: line feed, quote, backslash and the control
    // byte 0x01 need escapes, while the slash, 0x7F, the accented letter and U+2028 stay as they
    // are in the library's default dump. The use count is the largest 32-bit unsigned value, which
    // a signed type of that width could not hold. With importances 0.7 and 1.0 last_used_at is
    // set, with the other two it is empty, so both forms are compared.
    records::MemoryEntry entry{.id = "id-" + std::to_string(importance),
                               .category = "anti-pattern",
                               .summary = "line\nfeed \u00e9 \"q\" \\ / \u2028",
                               .content = "tab\there\x01\x7f",
                               .importance = importance,
                               .source_task_id = "t",
                               .created_at = "c",
                               .updated_at = "u",
                               .last_used_at = importance > 0.5f ? std::optional<std::string>("l") : std::nullopt,
                               .use_count = 4294967295u,
                               .superseded_by = "new"};
    listed.push_back({entry, "mistakes.md", "Anti-Patterns"});
  }
  // ordered_json keeps keys in the order they were added; the plain json type would sort them and
  // the comparison would no longer check their order.
  nlohmann::ordered_json tree = nlohmann::ordered_json::array();
  for (const auto& item : listed)
    tree.push_back(records::memory_entry_view_value(item.entry, item.file, item.category_label));
  EXPECT_EQ(memory_listing_json_text(listed), tree.dump());
  EXPECT_EQ(memory_listing_json_text({}), "[]");
}

}  // namespace
}  // namespace korvane::memory
