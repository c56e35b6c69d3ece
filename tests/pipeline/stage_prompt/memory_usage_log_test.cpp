// The memory usage log on a real memory folder: appending, the sweep every 25
// records into the entries' read counts, the cursor, and the rotation at 10 MiB.
#include <gtest/gtest.h>

#include "store/memory/memory_store.h"
#include "store/memory/memory_usage_log.h"
#include "pipeline/stage_prompt/prompt_project.h"

namespace korvane::memory {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using stage_prompt::testing::PromptProject;

// Gives `count` identical records, so a batch shares one timestamp, like the reads of one
// injection.
std::vector<UsageRecord> reads(std::size_t count, std::string entry, std::string timestamp) {
  return std::vector<UsageRecord>(count, UsageRecord{std::move(entry), "task-a", "review", std::move(timestamp)});
}

// Loads the entries from disk on each call, so it shows what a sweep has saved. An unknown id
// gives a null value, on which a lookup such as ["useCount"] compares unequal to a number instead
// of throwing.
json entry(const PromptProject& project, std::string_view id) {
  auto entries = load_memory_entries(project.root());
  EXPECT_TRUE(entries.has_value());
  for (const auto& e : entries.value_or(std::vector<json>{}))
    if (e["id"] == id) return e;
  return {};
}

std::string cursor(const PromptProject& project) {
  return load_project_memory_meta(project.root()).usage_sweep_cursor.value_or("<none>");
}

TEST(MemoryUsageLogTest, EmptyListTouchesNothing) {
  PromptProject project;
  // An empty list succeeds before anything is created, the memory folder included.
  ASSERT_TRUE(record_reads(project.state(), project.root(), {}).has_value());
  EXPECT_FALSE(fs::exists(project.korvane() / "memory"));
}

TEST(MemoryUsageLogTest, SweepsWhenTheCountCrossesEachMultipleOf25) {
  PromptProject project;
  project.add_memory({{"id", "a"}, {"useCount", 2}, {"lastUsedAt", "2026-03-01T00:00:00Z"}});
  project.add_memory({{"id", "b"}});

  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(20, "a", "2026-02-01T00:00:00Z")).has_value());
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(4, "b", "2026-04-01T00:00:00Z")).has_value());
  EXPECT_EQ(entry(project, "a")["useCount"], 2);  // 24 records: no sweep yet
  EXPECT_EQ(cursor(project), "<none>");

  // The 25th record triggers the sweep. It adds to the stored count, so a goes from 2 to 2 + 20 =
  // 22, while b, which has no count yet, starts from zero and reaches 4.
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(1, "ghost", "2026-04-02T00:00:00Z")).has_value());
  EXPECT_EQ(entry(project, "a")["useCount"], 22);
  EXPECT_EQ(entry(project, "a")["lastUsedAt"], "2026-03-01T00:00:00Z");  // never moves back
  EXPECT_EQ(entry(project, "b")["useCount"], 4);
  EXPECT_EQ(entry(project, "b")["lastUsedAt"], "2026-04-01T00:00:00Z");
  EXPECT_EQ(cursor(project), "2026-04-02T00:00:00Z");  // the unknown id still moves the cursor

  // A read with the cursor's own timestamp is never counted; the next 25 sweep again at 50.
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(1, "b", "2026-04-02T00:00:00Z")).has_value());
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(24, "b", "2026-05-01T00:00:00Z")).has_value());
  // 4 from the first sweep plus the 24 later reads. 29 would mean that the read stamped with the
  // cursor's own time had been counted.
  EXPECT_EQ(entry(project, "b")["useCount"], 28);
  EXPECT_EQ(cursor(project), "2026-05-01T00:00:00Z");
}

TEST(MemoryUsageLogTest, OneCallOf30SweepsOnce) {
  PromptProject project;
  project.add_memory({{"id", "a"}});
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(30, "a", "2026-02-01T00:00:00Z")).has_value());
  // Passing 25 within one call is enough to sweep, and the sweep takes the whole batch of 30, not
  // just the first 25.
  EXPECT_EQ(entry(project, "a")["useCount"], 30);
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(19, "a", "2026-02-02T00:00:00Z")).has_value());
  EXPECT_EQ(entry(project, "a")["useCount"], 30);  // 49: the next sweep is due at 50

  // Another state counts its own appends: its first is no 50th.
  PromptProject beside;
  // The state comes from `beside` but the root from `project`, so the record lands in the
  // project's log while the project's own count stays at 49.
  ASSERT_TRUE(record_reads(beside.state(), project.root(), reads(1, "a", "2026-02-03T00:00:00Z")).has_value());
  EXPECT_EQ(entry(project, "a")["useCount"], 30);
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(1, "a", "2026-02-03T00:00:00Z")).has_value());
  // The sweep works from the log, not from its state's own appends: 30 + 19 + 1 from the other
  // state + 1 = 51.
  EXPECT_EQ(entry(project, "a")["useCount"], 51) << "the project's own 50th sweeps every read since the last";
}

TEST(MemoryUsageLogTest, ReadingSkipsBlankAndCorruptLines) {
  PromptProject project;
  // The rotated file is read before the live one, so records come back oldest first.
  project.write(".korvane/memory/usage.log.jsonl.1", R"({"entryId":"old","taskId":"t","stage":"s","timestamp":"1"})"
                                                     "\n");
  // In order: an empty line, a line of spaces, a good record ending in CRLF, an object with text
  // after it, and a last line cut off in mid-write. Only the good record may survive, and the bad
  // lines must not turn the read into an error.
  project.write(".korvane/memory/usage.log.jsonl",
                "\n   \n"
                R"({"entryId":"new","taskId":"t","stage":"s","timestamp":"2"})"
                "\r\n"
                R"({"entryId":"x","taskId":"t"} trailing)"
                "\n"
                R"({"entryId":"torn","taskId")");
  auto records = read_usage_records(project.root());
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].entry_id, "old");
  EXPECT_EQ((*records)[1].entry_id, "new");
}

TEST(MemoryUsageLogTest, RotatesOnlyPastTenMebibytes) {
  PromptProject project;
  const fs::path live = usage_log_path(project.root());
  const fs::path rotated = usage_log_rotated_path(project.root());
  project.write(".korvane/memory/usage.log.jsonl.1", "older generation\n");
  // Exactly 10 MiB of line breaks: the size is at the limit, yet the reader skips them as blank
  // lines and the record count below stays exact.
  project.write(".korvane/memory/usage.log.jsonl", std::string(10 * 1024 * 1024, '\n'));

  // The size is checked before the append. At exactly the limit nothing rotates, and this record
  // then pushes the live file past it.
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(1, "a", "t1")).has_value());
  EXPECT_EQ(support::read_text(rotated), "older generation\n");
  EXPECT_GT(fs::file_size(live), 10u * 1024 * 1024);

  // Now the live file is over the limit, so it replaces the rotated one and "b" starts a new live
  // file.
  ASSERT_TRUE(record_reads(project.state(), project.root(), reads(1, "b", "t2")).has_value());
  EXPECT_GT(fs::file_size(rotated), 10u * 1024 * 1024);  // the older generation is gone
  auto records = read_usage_records(project.root());
  ASSERT_TRUE(records.has_value());
  // "a" comes from the rotated file and "b" from the live one, so a rotation loses no record of
  // the generation just moved.
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[1].entry_id, "b");
}

}  // namespace
}  // namespace korvane::memory
