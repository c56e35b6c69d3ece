// The pure rules of auto-heal: which conflicted paths it may settle, the line
// union of a memory log, and one memory entry per id.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "git/sync/auto_heal.h"
#include "git/sync/memory_log_union.h"

namespace korvane::sync {
namespace {

// Checks the pure rules of auto-heal on text and JSON values, without a repository. Paths are
// tested against the narrow set that may be settled without asking, and the rest are collected in
// input order. Memory logs are joined line by line with the local side first. Memory entries are
// then reduced to one per id, which is needed because a line union keeps both versions of an
// edited record.
TEST(AutoHealablePath, AdmitsOnlyTheSharedFilesAndTheFlatMemoryFiles) {
  // Matching is exact and case-sensitive. Inside the memory folder the ending decides, so even a
  // bare ".jsonl" passes, but a sub-folder, another ending or a trailing blank does not.
  const std::vector<std::pair<const char*, bool>> cases = {
      {".korvane/README.md", true},
      {".korvane/sync-log.json", true},
      {".korvane/memory/entries.jsonl", true},
      {".korvane/memory/some-other.jsonl", true},
      {".korvane/memory/decisions.md", true},
      {".korvane/memory/project.json", true},
      {".korvane/memory/.jsonl", true},
      {".korvane/readme.md", false},
      {".korvane/README.md.orig", false},
      {".korvane/Sync-log.json", false},
      {".korvane/memory/archive/old.md", false},
      {".korvane/memory/archive/entries.jsonl", false},
      {".korvane/memory/", false},
      {".korvane/memory", false},
      {".korvane/memory/Project.json", false},
      {".korvane/memory/project.json.bak", false},
      {".korvane/memory/notes.txt", false},
      {".korvane/memory/entries.jsonl ", false},
      {".korvane/tasks/a/state.json", false},
      {".korvane/backlog/idea.md", false},
      {".korvane/config.yaml", false},
      {"korvane/memory/decisions.md", false},
      {"docs/.korvane/README.md", false},
      {"src/app.txt", false},
      {"", false},
  };
  for (const auto& [path, healable] : cases) EXPECT_EQ(is_auto_healable_path(path), healable) << path;
}

// Returns the paths that auto-heal may not settle, so an empty result means that the whole
// conflict can be healed. The memory log in the first case is dropped by its ending, not by a
// known name.
TEST(AutoHealablePath, CollectsTheOthersInTheirOrder) {
  EXPECT_EQ(collect_matching_paths({"src/b.txt", ".korvane/README.md", ".korvane/tasks/a/state.json",
                                    ".korvane/memory/usage.log.jsonl", "src/a.txt"}),
            (std::vector<std::string>{"src/b.txt", ".korvane/tasks/a/state.json", "src/a.txt"}));
  EXPECT_TRUE(collect_matching_paths({".korvane/sync-log.json", ".korvane/memory/decisions.md"}).empty());
  EXPECT_TRUE(collect_matching_paths({}).empty());
}

// Lines are compared after trimming and written trimmed, with a line feed after the last one. For
// local "b, a" and remote "a, c, b" the result is "b, a, c": the local order stands, and c is the
// one line the remote adds.
TEST(UnionMemoryLog, KeepsLocalLinesFirstThenRemoteOnlyLinesEachOnce) {
  struct Case {
    const char* name;
    const char* ours;
    const char* theirs;
    const char* expected;
  };
  // Lines are text here, not records: two versions of m1 differ as text and both stay. Inner
  // blanks count, so "a  b" and "a b" are two lines.
  const std::vector<Case> cases = {
      {"both empty", "", "", ""},
      {"one side only", "a\nb\n", "", "a\nb\n"},
      {"remote only", "", "a\n", "a\n"},
      {"remote-only lines follow", "b\na\n", "a\nc\nb\n", "b\na\nc\n"},
      {"last lines without a line feed", "a\nb", "c", "a\nb\nc\n"},
      {"carriage returns belong to the break", "a\r\nb\r\n", "b\nc\n", "a\nb\nc\n"},
      {"blanks around a line", "  a \t\n", "a\n", "a\n"},
      {"unicode white space", "\u00a0a\u2003\n", "a\n", "a\n"},
      {"blank lines dropped", "\n  \n", "\n\n", ""},
      {"repeats within one side", "a\na\n", "a\n", "a\n"},
      {"two versions of one record both stay", "{\"id\":\"m1\",\"v\":1}\n", "{\"id\":\"m1\",\"v\":2}\n",
       "{\"id\":\"m1\",\"v\":1}\n{\"id\":\"m1\",\"v\":2}\n"},
      {"inner white space is part of the line", "a  b\n", "a b\n", "a  b\na b\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(union_memory_log(c.ours, c.theirs), c.expected) << c.name;
}

// Blank lines are counted here though the union drops them, and a final line feed opens no further
// line: "a\n\n" has two lines, "a\n" has one.
TEST(UnionMemoryLog, CountsLinesAsItSplitsThem) {
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"a\r\n", 1}, {"\n", 1}, {"a\n\n", 2}, {"a\nb", 2}, {" \n \n", 2},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(memory_log_lines(text).size(), lines) << '"' << text << '"';
}

// A null time leaves updatedAt out altogether, which gives an entry with the key missing rather
// than one with a null value.
nlohmann::json entry(const char* id, const char* updated_at, const char* summary) {
  nlohmann::json made = {{"id", id}, {"summary", summary}};
  if (updated_at != nullptr) made["updatedAt"] = updated_at;
  return made;
}

// Position and content are settled apart: an id keeps the place of its first entry and takes the
// content of its latest one. For b2, a, b3, b1 the result is b3, a.
TEST(DedupeMemoryEntries, KeepsTheLatestVersionAtTheFirstPosition) {
  struct Case {
    const char* name;
    std::vector<nlohmann::json> entries;
    std::vector<nlohmann::json> expected;
  };
  // Times are compared as text, so "2026-01-01" is less than the same day with a time after it,
  // and a missing time is less than both. On a tie the entry further down wins.
  const std::vector<Case> cases = {
      {"distinct ids unchanged",
       {entry("a", "2026-01-01T00:00:00Z", "a"), entry("b", "2026-01-01T00:00:00Z", "b")},
       {entry("a", "2026-01-01T00:00:00Z", "a"), entry("b", "2026-01-01T00:00:00Z", "b")}},
      {"a later version takes the first place",
       {entry("m1", "2026-01-01T00:00:00Z", "local"), entry("m2", "2026-01-01T00:00:00Z", "other"),
        entry("m1", "2026-02-01T00:00:00Z", "remote")},
       {entry("m1", "2026-02-01T00:00:00Z", "remote"), entry("m2", "2026-01-01T00:00:00Z", "other")}},
      {"an older version later in the file is dropped",
       {entry("m1", "2026-03-01T00:00:00Z", "newer"), entry("m1", "2026-01-01T00:00:00Z", "older")},
       {entry("m1", "2026-03-01T00:00:00Z", "newer")}},
      {"equal times: the later entry wins",
       {entry("m1", "2026-01-01T00:00:00Z", "first"), entry("m1", "2026-01-01T00:00:00Z", "second")},
       {entry("m1", "2026-01-01T00:00:00Z", "second")}},
      {"a prefix is the smaller text",
       {entry("m1", "2026-01-01T00:00:00Z", "full"), entry("m1", "2026-01-01", "short")},
       {entry("m1", "2026-01-01T00:00:00Z", "full")}},
      {"a missing time is the smallest",
       {entry("m1", nullptr, "untimed"), entry("m1", "2026-01-01T00:00:00Z", "timed"), entry("m1", nullptr, "late")},
       {entry("m1", "2026-01-01T00:00:00Z", "timed")}},
      {"ids compared exactly",
       {entry("M1", "2026-01-01T00:00:00Z", "upper"), entry("m1", "2026-01-01T00:00:00Z", "lower")},
       {entry("M1", "2026-01-01T00:00:00Z", "upper"), entry("m1", "2026-01-01T00:00:00Z", "lower")}},
      {"three versions",
       {entry("b", "2026-01-02T00:00:00Z", "b2"), entry("a", "2026-01-01T00:00:00Z", "a"),
        entry("b", "2026-01-03T00:00:00Z", "b3"), entry("b", "2026-01-01T00:00:00Z", "b1")},
       {entry("b", "2026-01-03T00:00:00Z", "b3"), entry("a", "2026-01-01T00:00:00Z", "a")}},
  };
  for (const auto& c : cases) EXPECT_EQ(dedupe_memory_entries(c.entries), c.expected) << c.name;
}

}  // namespace
}  // namespace korvane::sync
