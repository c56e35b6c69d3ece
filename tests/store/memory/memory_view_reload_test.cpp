// Taking a hand-edited memory view back into the entries: every line finds the
// entry it was rendered from, so an untouched view changes nothing at all and an
// edit changes only the fields it touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/memory/memory_categories.h"
#include "store/memory/memory_view_reload.h"
#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

using records::MemoryEntry;

// Renders a view from a fixed store, edits the text as a person would, takes it back in and
// compares whole entries, so a change to any compared field shows up. This time is passed in as
// the moment of the reload and differs from every stored time, which makes a touched entry
// recognisable by its updated_at. The tests find entries by their position in store(), so that
// order must stay as it is.
constexpr std::string_view kNow = "2026-12-17T12:00:00Z";

// Fills the counters and the last use with values other than their defaults, because a view line
// does not show them: an entry rebuilt from its line alone would lose them and compare unequal.
MemoryEntry entry(std::string id, std::string category, std::string summary, std::string content) {
  MemoryEntry made;
  made.id = std::move(id);
  made.category = std::move(category);
  made.summary = std::move(summary);
  made.content = std::move(content);
  made.importance = 0.7f;
  made.source_task_id = "task-3";
  made.created_at = made.updated_at = "2026-01-02T03:04:05Z";
  made.use_count = 4;
  made.helpful_count = 2;
  made.noise_count = 1;
  made.last_used_at = "2026-02-01T00:00:00Z";
  return made;
}

// One active entry of each of the nine categories, a superseded one, and one
// of a category no view has.
std::vector<MemoryEntry> store() {
  // Positions are used below: 0 to 2 are the entries of project-facts.md, 5 is the decision, 7 the
  // mistake, 8 the anti-pattern and 9 the superseded decision. Some contents end in a stop and one
  // does not, and the workflow's spans two lines, so rendering alters text that the reload must
  // still recognise.
  std::vector<MemoryEntry> entries{
      entry("01TS", "tech-stack", "C++23", "Built with g++ 12 and Ninja."),
      entry("01CV", "convention", "Small files", "One purpose a file"),
      entry("01PA", "pattern", "Atomic writes", "A temporary file, then a rename."),
      entry("01PR", "preference", "Short commits", "Subjects stay under 72 characters."),
      entry("01CO", "correction", "No mocks", "Real git with bare remotes."),
      entry("01DE", "decision", "One lock", "Every read-modify-write takes the keyed lock."),
      entry("01WO", "workflow", "Build first", "Run the build before the tests.\nThen the tests."),
      entry("01MI", "mistake", "Raced the clock", "A sleep that hoped."),
      entry("01AP", "anti-pattern", "Timed tests", "Speed goals live in benchmarks."),
      entry("01OL", "decision", "Old lock", "Two locks."),
      entry("01XX", "unknown-kind", "Elsewhere", "No view shows it."),
  };
  entries[9].archived = true;
  entries[9].superseded_by = "01DE";
  entries[5].supersedes = "01OL";
  return entries;
}

TEST(ViewReload, AnUntouchedViewChangesNoEntry) {
  const std::vector<MemoryEntry> stored = store();
  for (std::string_view file : kMemoryViewFiles) {
    SCOPED_TRACE(std::string(file));
    // Equality covers updated_at too, so kNow must not appear anywhere. It also means that entries
    // the view does not show, such as 01OL and 01XX, are not taken for deleted lines.
    EXPECT_EQ(take_in_edited_view(stored, file, render_memory_markdown(stored, file), kNow), stored);
  }
}

// Replaces the first match only, so the searched text must be specific enough to hit the intended
// line; the importance case includes "Ninja." because the trailers are all alike. A missing text
// fails the test, and the guard then keeps replace from throwing on npos.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ViewReload, AnEditChangesOnlyWhatItTouched) {
  const std::vector<MemoryEntry> stored = store();
  const std::string view = render_memory_markdown(stored, "project-facts.md");
  struct Case {
    std::string name;
    std::string edited;
    std::size_t changed_at;
    std::function<void(MemoryEntry&)> expected;
  };
  // Each case names the position of the one entry it may affect and the change expected there.
  // Content that was edited comes back without its final stop, so the line "Built with g++ 13." is
  // stored as "Built with g++ 13". Losing the trailer or the id tag is no change at all, as long
  // as the line can still be matched.
  const std::vector<Case> cases{
      {"content", replaced(view, "Built with g++ 12 and Ninja", "Built with g++ 13"), 0,
       [](MemoryEntry& e) { e.content = "Built with g++ 13"; }},
      {"summary", replaced(view, "**Small files**", "**Tiny files**"), 1,
       [](MemoryEntry& e) { e.summary = "Tiny files"; }},
      {"importance",
       replaced(view, "Ninja. [source: task-3, importance: 0.7]", "Ninja. [source: task-3, importance: 0.2]"), 0,
       [](MemoryEntry& e) { e.importance = 0.2f; }},
      {"trailer taken away: source and importance stay",
       replaced(view, ". [source: task-3, importance: 0.7]\n\n## Conventions", ".\n\n## Conventions"), 0,
       [](MemoryEntry&) {}},
      {"line moved under another heading",
       replaced(
           replaced(view, "- [01CV] **Small files** -- One purpose a file. [source: task-3, importance: 0.7]\n", ""),
           "## Patterns\n\n",
           "## Patterns\n\n- [01CV] **Small files** -- One purpose a file. [source: task-3, importance: 0.7]\n"),
       1, [](MemoryEntry& e) { e.category = "pattern"; }},
      {"id tag taken away: matched by its summary", replaced(view, "- [01PA] **Atomic", "- **Atomic"), 2,
       [](MemoryEntry&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MemoryEntry> expected = stored;
    c.expected(expected[c.changed_at]);
    // The time moves only when the case really changed a field; the trailer and id tag cases keep
    // the old updated_at.
    if (expected[c.changed_at] != stored[c.changed_at]) expected[c.changed_at].updated_at = std::string(kNow);
    EXPECT_EQ(take_in_edited_view(stored, "project-facts.md", c.edited, kNow), expected);
  }
}

TEST(ViewReload, DeletedLinesAreArchivedAndNewLinesAdded) {
  const std::vector<MemoryEntry> stored = store();
  // The builder rewrote mistakes.md: the mistake's line is gone, the
  // anti-pattern's line stays, a line of their own and one with an id no entry
  // of this view holds (the decision's) are new.
  const std::string edited =
      "# Mistake Patterns\n\n## Mistakes\n\n"
      "- **Forgot the lock** -- The sweep ran unlocked. [source: task-7, importance: 0.9]\n"
      "- [01DE] **One lock** -- Copied from decisions.\n\n"
      "## Anti-Patterns\n\n"
      "- [01AP] **Timed tests** -- Speed goals live in benchmarks. [source: task-3, importance: 0.7]\n";
  const std::vector<MemoryEntry> after = take_in_edited_view(stored, "mistakes.md", edited, kNow);
  // Nothing is erased: the 11 stored entries keep their positions, the missing line turns into an
  // archived entry, and the two new lines are appended to make 13.
  ASSERT_EQ(after.size(), stored.size() + 2);
  for (std::size_t at = 0; at < stored.size(); ++at) {
    // The mistake is the one stored entry that may differ, and it is checked below. The decision
    // is part of this loop, so the copied line with its id must not have changed it.
    if (stored[at].id == "01MI") continue;
    EXPECT_EQ(after[at], stored[at]) << stored[at].id;
  }
  // Built from the stored entry, so that archiving may touch just the flag and the time.
  MemoryEntry archived = stored[7];
  archived.archived = true;
  archived.updated_at = std::string(kNow);
  EXPECT_EQ(after[7], archived);

  // New entries follow the stored ones in the order of their lines. The category comes from the
  // heading above the line and the source from its trailer.
  const MemoryEntry& added = after[stored.size()];
  EXPECT_EQ(added.category, "mistake");
  EXPECT_EQ(added.summary, "Forgot the lock");
  EXPECT_EQ(added.source_task_id, "task-7");
  EXPECT_EQ(added.created_at, kNow);
  const MemoryEntry& copied = after[stored.size() + 1];
  // The id in the line belongs to an entry of another view, so it is not reused and a new one is
  // given. Without a trailer there is no source to read, and "migrated" is filled in.
  EXPECT_NE(copied.id, "01DE");
  EXPECT_NE(copied.id, added.id);
  EXPECT_EQ(copied.summary, "One lock");
  EXPECT_EQ(copied.source_task_id, "migrated");
}

TEST(ViewReload, AnIdHeldTwiceIsChangedInBothAndALineSeenTwiceAddsOne) {
  std::vector<MemoryEntry> stored = store();
  // The copy sits at position 11, so positions 5 and 11 now hold the same id.
  stored.push_back(stored[5]);  // the decision again, as a merge leaves it
  const std::string line =
      "- [01DE] **One lock** -- Every read-modify-write takes one lock. [source: task-3, importance: 0.7]\n";
  const std::string edited = "# Past Decisions\n\n## Decisions\n\n" + line + line;
  const std::vector<MemoryEntry> after = take_in_edited_view(stored, "decisions.md", edited, kNow);
  // The two equal lines add one entry, not two and not none: 12 stored entries become 13. The edit
  // reaches both holders of the id, and the surplus line becomes a new entry with its own id.
  ASSERT_EQ(after.size(), stored.size() + 1);
  EXPECT_EQ(after[5].content, "Every read-modify-write takes one lock");
  EXPECT_EQ(after[5], after[stored.size() - 1]);
  // The count is not in the line, so it shows that the entry was edited in place and not rebuilt.
  EXPECT_EQ(after[5].use_count, 4u);
  EXPECT_NE(after.back().id, "01DE");
}

}  // namespace
}  // namespace korvane::memory
