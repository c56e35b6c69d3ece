// JSON-lines reading: good lines in order, blank and broken lines skipped and reported,
// real files on disk.
#include "base/codec/json_lines.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/codec/demo_records.h"
#include "base/codec/record_lines.h"

namespace korvane::codec {
namespace {

// Nine lines, counted from 1: 2 and 3 are blank, 5 holds a string that never closes, 6 is valid
// JSON but an array, 7 repeats a key and 8 starts with a byte-order mark. The counts and line
// numbers expected below hang on this order, so adding or moving a line means revising them.
const char kLog[] =
    "{\"login\":\"a\"}\n"
    "\n"
    "   \r\n"
    "{\"login\":\"b\",\"displayName\":\"B\"}\r\n"
    "{\"login\":\"torn\n"
    "[\"x\"]\n"
    "{\"login\":\"c\",\"login\":\"d\"}\n"
    "\xEF\xBB\xBF{\"login\":\"bom\"}\n"
    "{\"login\":\"e\"}";  // no final line break

TEST(JsonLines, SkipsBlankAndUnparseableLines) {
  std::vector<std::size_t> skipped;
  const auto values = parse_json_lines(kLog, [&](std::size_t line, const CodecError&) { skipped.push_back(line); });
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0]["login"], "a");
  EXPECT_EQ(values[1]["displayName"], "B");
  EXPECT_EQ(values[2], nlohmann::json::array({"x"}));
  EXPECT_EQ(values[3]["login"], "d");
  EXPECT_EQ(values[4]["login"], "e");
  EXPECT_EQ(skipped, (std::vector<std::size_t>{5, 8}));
}

TEST(JsonLines, RecordLinesSkipLinesThatAreNotTheRecord) {
  std::vector<std::pair<std::size_t, std::string>> skipped;
  const auto owners = records_from_json_lines<demo::Owner>(
      kLog, [&](std::size_t line, const CodecError& e) { skipped.emplace_back(line, e.text()); });
  ASSERT_EQ(owners.size(), 3u);
  EXPECT_EQ(owners[0].login, "a");
  EXPECT_EQ(owners[1].display_name, "B");
  EXPECT_EQ(owners[2].login, "e");
  ASSERT_EQ(skipped.size(), 4u);
  EXPECT_EQ(skipped[1], (std::pair<std::size_t, std::string>{
                            6, "invalid length 1, expected struct Owner with 2 elements at line 1 column 5"}));
  EXPECT_EQ(skipped[2].second, "duplicate field `login` at line 1 column 20");
}

class JsonLinesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("korvane-codec-lines-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(JsonLinesFile, ReadsAFileAndTakesAMissingOneAsEmpty) {
  const auto file = dir_ / "ledger.jsonl";
  // The temporary stream is closed at the end of the statement, so the bytes are written out
  // before the reads below.
  std::ofstream(file, std::ios::binary) << kLog;
  EXPECT_EQ(read_json_lines(file).value().size(), 5u);
  EXPECT_EQ(read_record_lines<demo::Owner>(file).value().size(), 3u);
  EXPECT_TRUE(read_json_lines(dir_ / "missing.jsonl").value().empty());

  // A byte-order mark opening the file hides no line; one inside it stays refused (line 8).
  std::ofstream(dir_ / "saved.jsonl", std::ios::binary) << "\xEF\xBB\xBF" << kLog;
  std::vector<std::size_t> skipped;
  const auto saved = read_record_lines<demo::Owner>(
      dir_ / "saved.jsonl", [&](std::size_t line, const CodecError&) { skipped.push_back(line); });
  ASSERT_EQ(saved.value().size(), 3u);
  EXPECT_EQ(saved.value()[0].login, "a");
  EXPECT_EQ(skipped.size(), 4u);

  const auto folder = read_json_lines(dir_);
  ASSERT_FALSE(folder.has_value());
  // Searching backwards from position 0 can only match at the front, which makes this a prefix
  // check and leaves the reason after the colon open.
  EXPECT_EQ(folder.error().rfind("Failed to read " + dir_.filename().string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace korvane::codec
