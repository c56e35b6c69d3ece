// The search and the file viewer record throttled analytics: one search event
// per five seconds whatever the query, one open event per path per five
// seconds. The search throttle is process-wide, so this file's tests run first.
#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

class FileAnalytics : public ProjectFilesTest {};

TEST_F(FileAnalytics, TwoSearchesRecordOneEventAndAnEmptyQueryNone) {
  write("src/notes.md", "x\n");
  answer("search_files", {{"query", ""}});
  EXPECT_TRUE(telemetry_->of("file.searched").empty());

  const json first = answer("search_files", {{"query", "app"}});
  answer("search_files", {{"query", "notes"}});
  const auto events = telemetry_->of("file.searched");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["surface"], "quick-open");
  EXPECT_EQ(events[0]["query_length"], 3);
  EXPECT_EQ(events[0]["result_count"], first.size());
}

TEST_F(FileAnalytics, OpeningAFileTwiceRecordsOnceAndEachPathSeparately) {
  write("docs/guide.Md", "guide\n");
  write("Makefile", "all:\n");
  answer("read_file_content", {{"path", "docs/guide.Md"}});
  answer("read_file_content", {{"path", "docs/guide.Md"}});
  answer("read_file_content", {{"path", "Makefile"}});
  refusal("read_file_content", {{"path", "missing.txt"}});

  const auto events = telemetry_->of("file.opened");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], json({{"surface", "file-explorer"}, {"extension", "Md"}}));
  EXPECT_EQ(events[1], json({{"surface", "file-explorer"}}));
}

}  // namespace
}  // namespace korvane::project_files::testing
