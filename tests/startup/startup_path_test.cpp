// The --path scan: first existing directory after a `--path`, as written.
#include "startup/startup_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using korvane::startup::find_startup_path;

namespace {

// Each test gets a real directory and a regular file under the temporary folder, so
// find_startup_path is judged against the file system itself. The tests pass it argument lists and
// compare the returned string exactly, so both the choice and the spelling of a path count.
class StartupPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests in one process share this name, so TearDown must empty it before the next SetUp; the
    // process id separates parallel runs.
    root_ = fs::temp_directory_path() / ("korvane-startup-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "project");
    std::ofstream(root_ / "file.txt") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string dir() const { return (root_ / "project").string(); }
  std::string file() const { return (root_ / "file.txt").string(); }
  fs::path root_;
};

TEST_F(StartupPathTest, PicksTheFirstValueThatIsADirectory) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"korvane"}, std::nullopt},
      {{"korvane", "--path", dir()}, dir()},
      {{"korvane", "--path", "/no/such/dir", "--path", dir()}, dir()},
      {{"korvane", "--path"}, std::nullopt},
      {{"korvane", "--path=" + dir()}, std::nullopt},
      {{"korvane", "--path", file()}, std::nullopt},
      {{"korvane", "__design-write-guard-x", "--path", dir()}, dir()},
      // The rejected value is scanned as an ordinary element.
      {{"korvane", "--path", "--path", dir()}, dir()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_startup_path(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
}

TEST_F(StartupPathTest, KeepsThePathAsWritten) {
  // This resolves to dir() itself, so a normalizing scan would return the shorter string and fail.
  std::string relative_with_dots = dir() + "/../project";
  EXPECT_EQ(find_startup_path({"korvane", "--path", relative_with_dots}), relative_with_dots);
}

TEST_F(StartupPathTest, FollowsLinksToDirectories) {
  fs::create_directory_symlink(root_ / "project", root_ / "link");
  std::string link = (root_ / "link").string();
  // The link's own path is expected, not its target's.
  EXPECT_EQ(find_startup_path({"korvane", "--path", link}), link);
}

}  // namespace
