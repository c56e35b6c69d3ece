// Rewriting task.md: the stage field keeps the body byte for byte and adds no
// blank lines; whole-document writes are atomic; read-modify-writes of two
// processes under the per-task lock lose nothing.
#include "store/task_store/task_document_write.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

#include "platform/process.h"
#include "records/front_matter/task_document.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

class TaskDocumentWriteTest : public ::testing::Test {
 protected:
  fs::path folder() const { return project_.path() / "task-a"; }
  // Returns the file's text as it stands, so the checks can compare line ends and blank lines,
  // which a parsed document would not show.
  std::string document() const { return testing::read_text(folder() / "task.md"); }
  testing::TempFolder project_;
};

TEST_F(TaskDocumentWriteTest, StageRewritesDoNotGrowTheDocument) {
  // What follows the closing `---`: one line end, a blank line, a blank line with Windows line
  // ends, and an extra dash that makes the line `----`. Each must come back unchanged.
  for (const std::string separator : {"\n", "\n\n", "\r\n\r\n", "-\n"}) {
    testing::write_text(folder() / "task.md",
                        "---\nkorvane:\n  id: task-a\n  status: active\n  stage: scope\n  phase: 0\n"
                        "  total_phases: 0\n---" +
                            separator + "# Title\n\nBody text.\n");
    ASSERT_TRUE(set_task_md_field(folder(), "design"));
    // Taken after the first rewrite and not before it, because that rewrite may lay out the front
    // matter anew. From then on, going to another stage and back has to give the same bytes.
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
  EXPECT_TRUE(set_task_md_field(folder(), "design").error().starts_with("Failed to read task.md: "));
  testing::write_text(folder() / "task.md", "no front matter");
  EXPECT_EQ(set_task_md_field(folder(), "design").error(), "task.md missing opening --- frontmatter delimiter");
  // Parsing fails before anything is written, so the document keeps its text.
  EXPECT_EQ(document(), "no front matter");
}

TEST_F(TaskDocumentWriteTest, AChangeMayLeaveTheDocumentAlone) {
  testing::write_text(folder() / "task.md", "kept");
  // The change receives the result of reading, not just the text, so it can decide for itself what
  // an unreadable file means. Returning no text leaves the document alone and reports false,
  // whereas an error is handed on to the caller.
  auto left = update_task_document(folder(), [](const Result<std::string>& text) -> Result<std::optional<std::string>> {
    EXPECT_EQ(text.value_or(""), "kept");
    return std::nullopt;
  });
  ASSERT_TRUE(left) << left.error();
  EXPECT_FALSE(*left);
  auto refused = update_task_document(
      folder(), [](const Result<std::string>&) -> Result<std::optional<std::string>> { return fail("no"); });
  EXPECT_EQ(refused.error(), "no");
  EXPECT_EQ(document(), "kept");
}

// A command in this process and a second korvane process (an agent's tool call,
// another window) change one task.md at once: both keep all their changes.
TEST_F(TaskDocumentWriteTest, ChangesOfThisAndAnotherProcessAreAllKept) {
  // Has to come before the other process starts, so that both look for the task's lock under the
  // same home folder.
  const support::ScopedEnv home("HOME", project_.path().string());
  testing::write_text(folder() / "task.md", testing::task_document("task-a", "scope", "", "# Title\n\nBody.\n"));
  constexpr int kEach = 100;
  const fs::path start = project_.path() / "start";
  std::optional<Result<platform::ProcessResult>> other;
  std::thread process([&] {
    other =
        platform::run_process({.program = support::build_bin_dir() + "/task_file_writer",
                               .args = {"task-md", folder().string(), std::to_string(kEach), "other", start.string()},
                               .time_limit = std::chrono::milliseconds(120000)});
  });
  testing::write_text(start, "go");
  int failed = 0;
  for (int i = 0; i < kEach; ++i) {
    const std::string stage = i % 2 == 0 ? "design" : "scope";
    // Failures are counted, not asserted. An assertion would leave the test while the thread is
    // still joinable, and destroying such a thread ends the program.
    if (!set_task_md_field(folder(), stage)) ++failed;
    if (!set_task_md_status(folder(), i % 2 == 0 ? "active" : "blocked")) ++failed;
  }
  process.join();
  ASSERT_TRUE(other && other->has_value());
  EXPECT_TRUE((*other)->success()) << (*other)->err;
  EXPECT_EQ(failed, 0);
  auto parsed = records::parse_task_frontmatter(document());
  ASSERT_TRUE(parsed) << parsed.error();
  // The last round has i = 99, which is odd, so the final values from this side are "scope" and
  // "blocked". The other process must not have put back older ones.
  EXPECT_EQ(parsed->frontmatter.stage, "scope");
  EXPECT_EQ(parsed->frontmatter.status, "blocked");
  std::set<std::string> ids;
  // The linked issues come from the other process; this one changes just the stage and the status.
  // A missing list counts as empty, so the size check below reports the loss.
  for (const auto& link : parsed->frontmatter.linked_issues.value_or(std::vector<records::LinkedIssue>{})) {
    ids.insert(link.id);
  }
  // One hundred different ids means that no rewrite on this side dropped a link added in between.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kEach));
  EXPECT_TRUE(document().ends_with("# Title\n\nBody.\n"));
}

TEST_F(TaskDocumentWriteTest, AFailedWriteKeepsTheFolderClean) {
  // Makes task.md a folder with something in it, so the new document can't be put in its place.
  testing::write_text(folder() / "task.md" / "x", "in the way");
  auto written = write_task_document(folder(), "---\n---\n");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write task.md: ")) << written.error();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
  // The blocking folder is the one entry left, so the failed write removed whatever it had put
  // beside it.
  EXPECT_EQ(names, std::vector<std::string>{"task.md"});
}

}  // namespace
}  // namespace korvane::task_store
