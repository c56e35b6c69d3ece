// set_task_md_status on real documents: body kept byte for byte, no blank-line
// growth over repeated rewrites, and the documents it leaves alone or refuses.
#include "store/task_store/task_document_write.h"

#include "commands/tasks/closing/closing_fixture.h"
#include "records/front_matter/task_document.h"
#include "support/file_size_limit.h"

namespace korvane::commands::tasks {
namespace {

namespace fs = std::filesystem;

using closing::testing::ClosingTest;
using closing::testing::read_text;
using closing::testing::write_text;
using task_store::set_task_md_status;

// Runs set_task_md_status against a task.md in the fixture's folder and reads the file back as
// text. One test rewrites the status several times and compares everything after the front matter
// byte for byte, another gives it a missing file and a file without front matter, and the last
// makes the write itself fail.
class TaskMdStatus : public ClosingTest {};

TEST_F(TaskMdStatus, RewritesOnlyTheStatusAndNeverGrowsTheGap) {
  const std::string body = "\n# Fix the login\n\n## Story Brief\n  indented | kept\n\n";
  write_text(folder() / "task.md",
             "---\nkorvane:\n  id: t\n  status: active\n  stage: release\n  phase: 1\n"
             "  total_phases: 2\n---\n" +
                 body);
  // Three rewrites in a row, because a newline added on each write would show up here as a growing
  // gap. The last value is the one the parsed document must hold.
  for (std::string status : {"awaiting_merge", "cancelled", "awaiting_merge"}) {
    ASSERT_TRUE(set_task_md_status(folder(), status).has_value());
  }
  const std::string text = read_text(folder() / "task.md");
  auto parsed = records::parse_task_frontmatter(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->frontmatter.status, "awaiting_merge");
  EXPECT_EQ(parsed->frontmatter.stage, "release");
  // Searching from index 3 starts at the newline that ends the opening fence, so the match is the
  // closing fence. closing + 4 is the newline after its dashes, which leaves exactly "\n" plus the
  // body.
  const std::size_t closing = text.find("\n---\n", 3);
  ASSERT_NE(closing, std::string::npos);
  EXPECT_EQ(text.substr(closing + 4), "\n" + body);
}

TEST_F(TaskMdStatus, LeavesUnreadableOrUnparsableDocumentsAlone) {
  EXPECT_TRUE(set_task_md_status(folder(), "cancelled").has_value());
  EXPECT_FALSE(fs::exists(folder() / "task.md"));
  write_text(folder() / "task.md", "no front matter at all\n");
  EXPECT_TRUE(set_task_md_status(folder(), "cancelled").has_value());
  EXPECT_EQ(read_text(folder() / "task.md"), "no front matter at all\n");
}

TEST_F(TaskMdStatus, AFailedWriteIsReported) {
  write_text(folder() / "task.md", document(closing::testing::kTaskId, "active", "release"));
  const auto written = [&] {
    // The limit is a local of the lambda, so it is gone before the assertions read the file.
    const support::FileSizeLimit no_writes(0);
    return set_task_md_status(folder(), "cancelled");
  }();
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("Failed to write task.md: ")) << written.error();
  EXPECT_NE(read_text(folder() / "task.md").find("status: active"), std::string::npos);
}

}  // namespace
}  // namespace korvane::commands::tasks
