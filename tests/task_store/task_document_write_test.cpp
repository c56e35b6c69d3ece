// Rewriting task.md: the stage field keeps the body byte for byte and adds no
// blank lines; whole-document writes are atomic.
#include "task_store/task_document_write.h"

#include <gtest/gtest.h>

#include "records/front_matter/task_document.h"
#include "task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

// Drives the rewriting of task.md in a temporary project and checks the bytes left on disk, not
// just the returned result. Each test plants its own task-a folder, calls the writer, then reads
// the file back through document(). The folder doesn't exist until a test first writes into it.
class TaskDocumentWriteTest : public ::testing::Test {
 protected:
  fs::path folder() const { return project_.path() / "task-a"; }
  std::string document() const { return testing::read_text(folder() / "task.md"); }
  testing::TempFolder project_;
};

TEST_F(TaskDocumentWriteTest, StageRewritesDoNotGrowTheDocument) {
  // The last separator turns the closing line into "----", so the text after the three dashes must
  // survive even when it isn't a line break.
  for (const std::string separator : {"\n", "\n\n", "\r\n\r\n", "-\n"}) {
    testing::write_text(folder() / "task.md",
                         "---\nkorvane:\n  id: task-a\n  status: active\n  stage: scope\n  phase: 0\n"
                         "  total_phases: 0\n---" + separator + "# Title\n\nBody text.\n");
    ASSERT_TRUE(set_task_md_field(folder(), "design"));
    // Taken after one rewrite, so going to architecture and back to design must give these same
    // bytes; one added newline per write would show.
    const std::string once = document();
    ASSERT_TRUE(set_task_md_field(folder(), "architecture"));
    ASSERT_TRUE(set_task_md_field(folder(), "design"));
    EXPECT_EQ(document(), once) << "separator " << separator.size();
    EXPECT_TRUE(once.ends_with("---" + separator + "# Title\n\nBody text.\n")) << once;
    auto parsed = records::parse_task_frontmatter(once);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->frontmatter.stage, "design");
    EXPECT_EQ(parsed->title, "Title");
  }
}

TEST_F(TaskDocumentWriteTest, ErrorsOfReadingAndParsing) {
  // Nothing has been written yet, so the read itself fails.
  EXPECT_TRUE(set_task_md_field(folder(), "design").error().starts_with("Failed to read task.md: "));
  testing::write_text(folder() / "task.md", "no front matter");
  EXPECT_EQ(set_task_md_field(folder(), "design").error(), "task.md missing opening --- frontmatter delimiter");
  EXPECT_EQ(document(), "no front matter");
}

TEST_F(TaskDocumentWriteTest, AFailedWriteKeepsTheFolderClean) {
  // Makes task.md a directory, which a file write can't replace.
  testing::write_text(folder() / "task.md" / "x", "in the way");
  auto written = write_task_document(folder(), "---\n---\n");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write task.md: ")) << written.error();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
  // A leftover temporary file would appear as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"task.md"});
}

}  // namespace
}  // namespace korvane::task_store
