// The memory entry record as one line of entries.jsonl: what it needs, what it
// defaults, what it refuses, and the exact bytes it is written back as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/memory_entry/memory_entry.h"

namespace korvane::records {
namespace {

// Feeds hand-written JSON lines to the parser and compares what the serializer gives back, mostly
// as exact text. The eight required members are kept here without braces, so that line_with can
// append more members and close the object. The tests cover defaults, full output, refusals and,
// last, the comparator that ranks entries.
constexpr std::string_view kRequired =
    R"("id":"01J","category":"decision","summary":"s","content":"c","importance":0.7,)"
    R"("sourceTaskId":"t-1","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z")";

// The extra text must bring its own leading comma, as in ,"useCount":-1, because nothing is put
// between it and the required members.
std::string line_with(std::string_view extra) { return "{" + std::string(kRequired) + std::string(extra) + "}"; }

TEST(MemoryEntryRecord, RequiredKeysAloneReadWithDefaultsAndWriteBackThirteenKeys) {
  // A null lastUsedAt reads as absent and is not written back. The unknown member after it
  // therefore ends up directly behind updatedAt in the expected line.
  auto entry = parse_memory_entry(line_with(R"(,"lastUsedAt":null,"extra":{"any":[1,2]})"));
  ASSERT_TRUE(entry) << entry.error().text();
  EXPECT_FALSE(entry->last_used_at);
  EXPECT_FALSE(entry->archived);
  EXPECT_EQ(entry->use_count, 0u);
  EXPECT_EQ(serialize_memory_entry(*entry),
            "{" + std::string(kRequired) + R"(,"extra":{"any":[1,2]},)" +
                R"("useCount":0,"archived":false,"helpfulCount":0,"noiseCount":0,"misleadingCount":0})")
      << "a member it does not know is kept where it stood: after the field it followed";
}

TEST(MemoryEntryRecord, EveryKeyWritesInRecordOrderWithShortestFloats) {
  MemoryEntry entry{.id = "a",
                    .category = "anti-pattern",
                    .summary = "line\nfeed \u00e9 \"q\" \\ /",
                    .content = "tab\there\x01",
                    .importance = 1.0f,
                    .source_task_id = "t",
                    .created_at = "c",
                    .updated_at = "u",
                    .last_used_at = "l",
                    .use_count = 4294967295u,
                    .archived = true,
                    .supersedes = "old",
                    .superseded_by = "new",
                    .helpful_count = 1,
                    .noise_count = 2,
                    .misleading_count = 3};
  const std::string text = serialize_memory_entry(entry);
  EXPECT_EQ(text, R"({"id":"a","category":"anti-pattern","summary":"line\nfeed )"
                  "\u00e9"
                  R"( \"q\" \\ /","content":"tab\there\u0001","importance":1.0,"sourceTaskId":"t","createdAt":"c",)"
                  R"("updatedAt":"u","lastUsedAt":"l","useCount":4294967295,"archived":true,"supersedes":"old",)"
                  R"("supersededBy":"new","helpfulCount":1,"noiseCount":2,"misleadingCount":3})");
  // Reading the text back must give an equal entry, so the escapes and the largest 32-bit count
  // survive the round trip.
  EXPECT_EQ(*parse_memory_entry(text), entry);
  // 0.7f widened to a double is about 0.699999988, so the writer has to pick the shortest digits
  // that identify the float. The comma in the searched text pins the end of the number, so
  // 0.70000001 would not pass for 0.7.
  for (const auto& [value, written] : std::vector<std::pair<float, std::string>>{
           {0.7f, "0.7"}, {0.5f, "0.5"}, {0.05f, "0.05"}, {0.0f, "0.0"}, {0.123456f, "0.123456"}}) {
    entry.importance = value;
    EXPECT_NE(serialize_memory_entry(entry).find("\"importance\":" + written + ","), std::string::npos) << written;
  }
  const auto view = memory_entry_view_value(entry, "mistakes.md", "Anti-Patterns");
  // The last key shows that the view value keeps insertion order: with sorted keys, content and
  // others would follow categoryLabel.
  EXPECT_EQ(std::prev(view.end()).key(), "categoryLabel");
  EXPECT_EQ(view["file"], "mistakes.md");
}

TEST(MemoryEntryRecord, RefusalsNameTheirKey) {
  struct Case {
    std::string line;
    std::string error_part;
  };
  // Where several members are missing, the error names the first in record order: the line with
  // just id and content lacks category and summary, among others, and category is reported. Counts
  // must be written as integers from 0 to 4294967295, so 2.0 is refused although it is whole, and
  // 4294967296 is one too many.
  const std::vector<Case> cases{
      {line_with(R"(,"id":"again")"), "duplicate field `id`"},
      {R"({"id":"x","category":"c","content":"c","importance":1,"sourceTaskId":"t","createdAt":"c","updatedAt":"u"})",
       "missing field `summary`"},
      {R"({"id":"x","content":"c"})", "missing field `category`"},
      {line_with(R"(,"useCount":-1)"), "expected u32"},
      {line_with(R"(,"useCount":2.0)"), "expected u32"},
      {line_with(R"(,"useCount":4294967296)"), "expected u32"},
      {line_with(R"(,"archived":"true")"), "expected a boolean"},
      {line_with("") + " x", "trailing characters"},
      {"\"text\"", "invalid type"},
  };
  for (const auto& c : cases) {
    auto entry = parse_memory_entry(c.line);
    // Has to be an assertion that stops the test, since the next line reads the error, which
    // exists only when parsing failed.
    ASSERT_FALSE(entry) << c.line;
    EXPECT_NE(entry.error().text().find(c.error_part), std::string::npos) << entry.error().text();
  }
  // A number in quotes is not converted: importance as the text "0.5" fails.
  std::string as_text = line_with("");
  as_text.replace(as_text.find("0.7"), 3, "\"0.5\"");
  EXPECT_FALSE(parse_memory_entry(as_text));
  // Spaces around the object are accepted, unlike the stray x above, and the count here is the
  // largest that fits.
  EXPECT_TRUE(parse_memory_entry("  " + line_with(R"(,"useCount":4294967295)") + "  "));
  // An integer is fine for importance, unlike a float for a count, and is written back as 1.0.
  // Both line_with calls build the same text, so the position found in one holds for the other.
  auto whole = parse_memory_entry(line_with("").replace(line_with("").find("0.7"), 3, "1"));
  ASSERT_TRUE(whole);
  EXPECT_NE(serialize_memory_entry(*whole).find("\"importance\":1.0,"), std::string::npos);
}

TEST(MemoryEntryRecord, OrderIsImportanceThenNewerCreation) {
  // mar is the newest but has the lowest importance, so it goes last. feb and jan tie at 0.9 and
  // the later creation time puts feb first.
  std::vector<MemoryEntry> entries{{.id = "jan", .importance = 0.9f, .created_at = "2026-01-01T00:00:00Z"},
                                   {.id = "mar", .importance = 0.5f, .created_at = "2026-03-01T00:00:00Z"},
                                   {.id = "feb", .importance = 0.9f, .created_at = "2026-02-01T00:00:00Z"}};
  std::stable_sort(entries.begin(), entries.end(), memory_entry_order);
  EXPECT_EQ(entries[0].id, "feb");
  EXPECT_EQ(entries[1].id, "jan");
  EXPECT_EQ(entries[2].id, "mar");
}

}  // namespace
}  // namespace korvane::records
