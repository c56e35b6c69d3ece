// The feedback sweep's timestamp cursor: records counted once across a rotation
// of the log, records stamped no later than the cursor still counted, and a
// byte position kept by earlier versions read so that nothing counts twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/memory/memory_feedback.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_store.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

std::string vote_line(const std::string& timestamp, const std::string& outcome = "helpful") {
  return R"({"entryId":"e1","taskId":"t","stage":"scope","outcome":")" + outcome + R"(","timestamp":")" + timestamp +
         "\"}\n";
}

class FeedbackSweep : public ::testing::Test {
 protected:
  fs::path file(std::string_view name) const { return memory_folder(root_.path()) / name; }
  void SetUp() override {
    support::write_text(file("entries.jsonl"), R"({"id":"e1","summary":"s"})"
                                               "\n");
  }
  Result<void> vote(const std::string& timestamp, const std::string& outcome = "helpful") {
    return record_memory_feedback(root_.path(), {{"e1", "t", "scope", outcome, timestamp}});
  }
  nlohmann::json entry() {
    const std::string entries = support::read_text(file("entries.jsonl"));
    return nlohmann::json::parse(entries.substr(0, entries.find('\n')));
  }
  int count(const char* key) { return entry().value(key, 0); }
  ProjectMemoryMeta meta() { return load_project_memory_meta(root_.path()); }

  support::TempFolder root_;
};

TEST_F(FeedbackSweep, CountsEachRecordOnceAcrossARotationAndTiesWithTheCursor) {
  ASSERT_TRUE(vote("2026-02-01T00:00:01.000Z"));
  EXPECT_EQ(count("helpfulCount"), 1);
  EXPECT_EQ(meta().feedback_sweep_cursor, "2026-02-01T00:00:01.000Z");
  // The same millisecond as the last sweep, and a clock behind it: both still count.
  ASSERT_TRUE(vote("2026-02-01T00:00:01.000Z"));
  ASSERT_TRUE(vote("2026-01-31T23:59:59.000Z", "noise"));
  EXPECT_EQ(count("helpfulCount"), 2);
  EXPECT_EQ(count("noiseCount"), 1);
  EXPECT_EQ(meta().feedback_sweep_cursor, "2026-02-01T00:00:01.000Z");

  // Past 10 MiB the next vote rotates the log first; what was counted stays counted.
  std::string log = support::read_text(file("feedback.log.jsonl"));
  log += std::string(10 * 1024 * 1024 - log.size() + 1, '\n');
  support::write_text(file("feedback.log.jsonl"), log);
  ASSERT_TRUE(vote("2026-02-01T00:00:02.000Z", "misleading"));
  EXPECT_TRUE(fs::exists(file("feedback.log.jsonl.1")));
  EXPECT_EQ(support::read_text(file("feedback.log.jsonl")), vote_line("2026-02-01T00:00:02.000Z", "misleading"));
  EXPECT_EQ(count("helpfulCount"), 2);
  EXPECT_EQ(count("noiseCount"), 1);
  EXPECT_EQ(count("misleadingCount"), 1);
  EXPECT_EQ(meta().feedback_sweep_cursor, "2026-02-01T00:00:02.000Z");
}

TEST_F(FeedbackSweep, AByteOffsetOfAnEarlierVersionCountsNothingTwice) {
  const std::string first = vote_line("2026-01-01T00:00:01.000Z"), second = vote_line("2026-01-01T00:00:02.000Z");
  struct Case {
    const char* name;
    std::string rotated, live;
    std::uint64_t position;
    int helpful_after_one_more_vote;
  };
  for (const auto& c : std::vector<Case>{
           // Both lines counted; the new vote adds one.
           {"position at the end", "", first + second, first.size() + second.size(), 1},
           // The second line was never counted.
           {"position after the first line", "", first + second, first.size(), 2},
           // The rotated log's tail is taken as counted; the live log from the start was not.
           {"rotated log beside a fresh live log", first, second, 0, 2},
           // The log it measured is gone: everything present counts as counted.
           {"position past the live log's end", "", first, 4096, 1},
       }) {
    SCOPED_TRACE(c.name);
    support::TempFolder root;
    const fs::path memory = memory_folder(root.path());
    support::write_text(memory / "entries.jsonl", R"({"id":"e1","summary":"s"})"
                                                  "\n");
    if (!c.rotated.empty()) support::write_text(memory / "feedback.log.jsonl.1", c.rotated);
    support::write_text(memory / "feedback.log.jsonl", c.live);
    support::write_text(memory / "project.json", R"({"feedbackSweptBytes": )" + std::to_string(c.position) + "}");
    ASSERT_TRUE(record_memory_feedback(root.path(), {{"e1", "t", "scope", "helpful", "2026-01-01T00:00:03.000Z"}}));
    const std::string entries = support::read_text(memory / "entries.jsonl");
    EXPECT_EQ(nlohmann::json::parse(entries.substr(0, entries.find('\n'))).value("helpfulCount", 0),
              c.helpful_after_one_more_vote);
    const ProjectMemoryMeta after = load_project_memory_meta(root.path());
    EXPECT_EQ(after.feedback_sweep_cursor, "2026-01-01T00:00:03.000Z");
    EXPECT_FALSE(after.feedback_swept_position);
  }
}

TEST_F(FeedbackSweep, SkipsBlankAndCorruptLinesKeepsTheNextRecordOffATornOneAndAddsNothingForAnEmptyList) {
  support::write_text(file("feedback.log.jsonl"),
                      "\n   \n" + vote_line("2026-01-01T00:00:01.000Z") + "not json\n" + R"({"entryId":"e1","outc)");
  ASSERT_TRUE(record_memory_feedback(root_.path(), {}));
  EXPECT_FALSE(fs::exists(file("project.json")));
  ASSERT_TRUE(vote("2026-01-01T00:00:02.000Z"));
  EXPECT_EQ(count("helpfulCount"), 2);
  EXPECT_TRUE(
      support::read_text(file("feedback.log.jsonl")).ends_with("outc\n" + vote_line("2026-01-01T00:00:02.000Z")));
}

}  // namespace
}  // namespace korvane::memory
