// A task's design pictures and mockups: the name rules, the listing, the data
// URL of a picture, the size limits and links that would lead outside.
#include "base/base64.h"
#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

// Puts files, folders and links into a task's folder under the repository, then calls the design
// commands through the fixture's answer() and refusal(). One test covers what is listed and read
// back, the other pairs each bad request with its exact refusal text. The commands read from disk,
// so a test has to create its files before the first call, and task() is usable once the fixture's
// SetUp has set repo_.
class DesignFiles : public ProjectFilesTest {
 protected:
  fs::path task() const { return repo_ / ".korvane/tasks/t1"; }
};

TEST_F(DesignFiles, ListsPicturesAndMockupsOfTheTaskFolderOnly) {
  // The explicit length of 10 keeps the two trailing zero bytes; built from the bare literal, the
  // string would end before them and the base64 comparison would not cover zeros.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  write(".korvane/tasks/t1/wire.png", png);
  write(".korvane/tasks/t1/Home.PNG", png);
  write(".korvane/tasks/t1/b-mock.html", "<p>mock</p>");
  write(".korvane/tasks/t1/notes.txt", "no");
  write(".korvane/tasks/t1/.hidden.png", png);
  write(".korvane/tasks/t1/nested/deep.png", png);
  fs::create_directories(task() / "folder.png");

  // Names come back in byte order, so "Home.PNG" (H is 0x48) precedes "b-mock.html" (b is 0x62),
  // unlike the explorer's lower-case order. The upper-case extension still counts as a picture.
  EXPECT_EQ(answer("list_design_assets", {{"taskId", "t1"}}), json({"Home.PNG", "b-mock.html", "wire.png"}));
  EXPECT_EQ(answer("list_design_assets", {{"taskId", "no-such-task"}}), json::array());
  EXPECT_EQ(answer("read_design_asset", {{"taskId", "t1"}, {"filename", "Home.PNG"}}),
            "data:image/png;base64," + base64_encode(png));
  EXPECT_EQ(answer("read_design_mockup", {{"taskId", "t1"}, {"filename", "b-mock.html"}}), "<p>mock</p>");
}

TEST_F(DesignFiles, RefusesBadNamesMissingFilesAndWhatIsTooLarge) {
  // The limits are inclusive: 5,242,880 bytes are still answered and one more byte is refused, so
  // big.png and edge.png together pin the comparison.
  write(".korvane/tasks/t1/big.png", std::string(5 * 1024 * 1024 + 1, 'p'));
  write(".korvane/tasks/t1/edge.png", std::string(5 * 1024 * 1024, 'p'));
  write(".korvane/tasks/t1/big.html", std::string(2 * 1024 * 1024 + 1, 'h'));
  // 0xE9 opens a three-byte UTF-8 sequence that never continues, so this mockup has an acceptable
  // name and size and fails at decoding.
  write(".korvane/tasks/t1/latin1.html", "caf\xe9");
  fs::create_directories(task() / "folder.png");
  // The link's own name passes the filename rule and its target exists, so the refusal can come
  // only from where the link leads.
  fs::create_symlink(outside_ / "secret.txt", task() / "leak.png");

  struct Case {
    std::string command;
    std::string task_id;
    std::string filename;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"read_design_asset", ".", "a.png", "Invalid task id"},
      {"read_design_asset", "..", "a.png", "Invalid task id"},
      {"read_design_asset", "t1/..", "a.png", "Invalid task id"},
      {"read_design_mockup", std::string(256, 't'), "a.html", "Invalid task id"},
      {"read_design_asset", "t1", ".a.png", "Invalid filename"},
      {"read_design_asset", "t1", "a b.png", "Invalid filename"},
      {"read_design_asset", "t1", "a.html", "Invalid filename"},
      {"read_design_mockup", "t1", "a.png", "Invalid filename"},
      {"read_design_mockup", "t1", "caf\xC3\xA9.html", "Invalid filename"},
      {"read_design_asset", "t1", "none.png", "Asset not found: none.png"},
      {"read_design_mockup", "t1", "none.html", "Mockup not found: none.html"},
      {"read_design_asset", "t1", "folder.png", "Path is a directory"},
      {"read_design_asset", "t1", "big.png", "Asset too large (exceeds 5 MB limit)"},
      {"read_design_mockup", "t1", "big.html", "Mockup too large (exceeds 2 MB limit)"},
      {"read_design_mockup", "t1", "latin1.html", "Failed to read mockup: stream did not contain valid UTF-8"},
      {"read_design_asset", "t1", "leak.png", "Invalid path: directory traversal not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.task_id + " " + c.filename);
    EXPECT_EQ(refusal(c.command, {{"taskId", c.task_id}, {"filename", c.filename}}), c.text);
  }
  EXPECT_EQ(refusal("list_design_assets", {{"taskId", ".."}}), "Invalid task id");
  EXPECT_TRUE(answer("read_design_asset", {{"taskId", "t1"}, {"filename", "edge.png"}}).is_string());
}

}  // namespace
}  // namespace korvane::project_files::testing
