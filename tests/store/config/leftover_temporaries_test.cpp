// Temporary files a crash left in .korvane/: ignored by the scaffolded
// .gitignore (asked of real git) and removed once old, never through a link.
#include "store/config/leftover_temporaries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/config/project_scaffold.h"
#include "platform/process.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

class LeftoverTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-leftovers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / ".korvane";
    fs::create_directories(dir_ / "tasks" / "t1");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path file(const fs::path& path, bool old) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
    if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
    return path;
  }

  // git check-ignore's answer for a path relative to the repository root.
  bool git_ignores(const std::string& relative) {
    platform::ProcessCommand command{.program = "git", .args = {"check-ignore", "-q", "--no-index", relative}};
    command.working_dir = root_;
    command.env_set = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    auto result = platform::run_process(command);
    EXPECT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result && result->exited() && (result->exit_code == 0 || result->exit_code == 1)) << result->err;
    return result && result->success();
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(LeftoverTemporaries, TheScaffoldedGitignoreIgnoresThemAndNothingElse) {
  platform::ProcessCommand init{.program = "git", .args = {"init", "-q"}, .working_dir = root_};
  ASSERT_TRUE(platform::run_process(init).value().success());
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  for (const char* ignored : {".korvane/.x.0123abcd.tmp", ".korvane/tasks/t1/.state.json.0123456789abcdef.tmp",
                              ".korvane/backlog/.idea.md.ffffffffffffffff.tmp"}) {
    EXPECT_TRUE(git_ignores(ignored)) << ignored;
  }
  for (const char* kept : {".korvane/tasks/t1/state.json", ".korvane/tasks/t1/notes.tmp", ".korvane/config.yaml"}) {
    EXPECT_FALSE(git_ignores(kept)) << kept;
  }
}

TEST_F(LeftoverTemporaries, OnlyOldFilesOfExactlyTheWritersFormGo) {
  const fs::path old_temporary = file(dir_ / "tasks/t1/.state.json.0123456789abcdef.tmp", true);
  const fs::path old_at_top = file(dir_ / ".config.yaml.00000000aaaaaaaa.tmp", true);
  const fs::path fresh = file(dir_ / "tasks/t1/.task.md.0123456789abcdef.tmp", false);
  const fs::path other_names[] = {
      file(dir_ / "tasks/t1/.state.json.0123abcd.tmp", true),          // too few digits
      file(dir_ / "tasks/t1/.state.json.0123456789ABCDEF.tmp", true),  // not the writer's digits
      file(dir_ / "tasks/t1/state.json.0123456789abcdef.tmp", true),   // not hidden
      file(dir_ / "tasks/t1/notes.md", true),
  };
  // A folder named like a temporary file is not a file.
  fs::create_directories(dir_ / "tasks/.t2.0123456789abcdef.tmp");

  auto removed = remove_leftover_temporaries(dir_);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(*removed, 2u);
  EXPECT_FALSE(fs::exists(old_temporary));
  EXPECT_FALSE(fs::exists(old_at_top));
  EXPECT_TRUE(fs::exists(fresh));
  for (const fs::path& kept : other_names) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_directory(dir_ / "tasks/.t2.0123456789abcdef.tmp"));
}

TEST_F(LeftoverTemporaries, NoLinkIsFollowedOrRemoved) {
  const fs::path outside = root_ / "outside";
  const fs::path outside_temporary = file(outside / ".data.0123456789abcdef.tmp", true);
  // A folder link into somewhere else, and a file link named like a temporary.
  fs::create_directory_symlink(outside, dir_ / "memory");
  fs::create_symlink(outside_temporary, dir_ / "tasks/t1/.state.json.0123456789abcdef.tmp");

  auto removed = remove_leftover_temporaries(dir_);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(*removed, 0u);
  EXPECT_TRUE(fs::exists(outside_temporary));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tasks/t1/.state.json.0123456789abcdef.tmp"));

  // A project folder that is itself a link is refused as a whole.
  const fs::path linked = root_ / "linked";
  fs::create_directory_symlink(outside, linked);
  auto refused = remove_leftover_temporaries(linked);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), linked.string() + ": Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(outside_temporary));
}

}  // namespace
}  // namespace korvane::config
