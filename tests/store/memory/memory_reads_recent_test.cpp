// The newest memory reads: both log generations, newest first, equal
// timestamps in file order (the rotated log first), cut at the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/memory/memory_usage_reads.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// Values go into the JSON unescaped, so pass text without quotes or backslashes. The closing line
// feed matters: calls are joined to form a log.
std::string line(const std::string& entry, const std::string& timestamp) {
  return R"({"entryId":")" + entry + R"(","taskId":"t-1","stage":"build","timestamp":")" + timestamp + "\"}\n";
}

std::vector<std::string> ids(const std::vector<UsageRecord>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.entry_id);
  return out;
}

TEST(RecentMemoryReads, NewestFirstWithTiesInFileOrderAndTheLimit) {
  support::TempFolder temp;
  const fs::path memory = temp.path() / ".korvane" / "memory";
  // Neither log exists yet, which counts as an empty history and not as an error.
  EXPECT_TRUE(get_recent_memory_reads(temp.path(), 20)->empty());

  support::write_text(memory / "usage.log.jsonl.1",
                      line("old", "2026-01-01T00:00:00Z") + line("tie-rotated", "2026-01-03T00:00:00Z"));
  // Blank lines and the last record, cut off in the middle as by an interrupted write, are skipped
  // without failing the read.
  support::write_text(memory / "usage.log.jsonl", line("tie-live", "2026-01-03T00:00:00Z") + "\n   \n" +
                                                      line("newest", "2026-01-04T00:00:00Z") +
                                                      line("middle", "2026-01-02T00:00:00Z") + R"({"entryId":"cut)");

  auto all = get_recent_memory_reads(temp.path(), 100);
  ASSERT_TRUE(all.has_value());
  // By date: the 4th, the 3rd twice, the 2nd, the 1st. On the tie the rotated log's record stays
  // ahead of the live one.
  EXPECT_EQ(ids(*all), (std::vector<std::string>{"newest", "tie-rotated", "tie-live", "middle", "old"}));
  EXPECT_EQ((*all)[0].task_id, "t-1");
  EXPECT_EQ((*all)[0].stage, "build");
  // The limit applies after sorting, so a cut through the tie keeps the rotated record.
  EXPECT_EQ(ids(*get_recent_memory_reads(temp.path(), 2)), (std::vector<std::string>{"newest", "tie-rotated"}));
  EXPECT_TRUE(get_recent_memory_reads(temp.path(), 0)->empty());

  // A log that cannot be read fails the whole list.
  fs::remove(memory / "usage.log.jsonl");
  // A folder in the log's place exists but cannot be read, unlike a missing log. The rotated log
  // is still readable, yet its records are not returned as a partial list.
  fs::create_directories(memory / "usage.log.jsonl");
  auto failed = get_recent_memory_reads(temp.path(), 20);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to read " + (memory / "usage.log.jsonl").string() + ": "))
      << failed.error();
}

}  // namespace
}  // namespace korvane::memory
