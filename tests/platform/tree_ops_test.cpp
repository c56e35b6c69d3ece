// Link-safe removal and reading on real folders with real symbolic links.
#include "platform/tree_ops.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "agents/statusline/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TempFolder;

// Builds small trees with files and symbolic links, runs the removal or the read on them, then
// checks both the returned result and what is left on disk. Each test works in a TempFolder of its
// own, so link targets can lie beside the tree being removed and be checked afterwards. The write
// helper creates the parent folders first, which lets a test name a deep file in one call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(RemoveTreeNoFollow, RemovesLinksAsLinksAndNeverTheirTargets) {
  TempFolder folder;
  const fs::path shared = folder.path() / "main" / ".korvane";
  write(shared / "tasks" / "t" / "state.json", "{}");
  const fs::path tree = folder.path() / "worktree";
  write(tree / "src" / "a.txt", "a");
  fs::create_directory_symlink(shared, tree / ".korvane");
  // A folder link below the top level shows that nested folders are also not entered through
  // links.
  fs::create_directory_symlink(shared / "tasks", tree / "src" / "deep-link");
  fs::create_symlink(shared / "tasks" / "t" / "state.json", tree / "file-link");
  // The target is never created, so a removal that looked at targets instead of links could miss
  // this entry.
  fs::create_symlink(folder.path() / "dangling", tree / "dangling-link");

  ASSERT_TRUE(remove_tree_no_follow(tree).has_value());
  // symlink_status looks at the entry itself and does not follow it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(shared / "tasks" / "t" / "state.json"));
}

TEST(RemoveTreeNoFollow, ALinkGivenAsTheRootIsRemovedAlone) {
  TempFolder folder;
  write(folder.path() / "target" / "keep.txt", "k");
  fs::create_directory_symlink(folder.path() / "target", folder.path() / "link");
  ASSERT_TRUE(remove_tree_no_follow(folder.path() / "link").has_value());
  // A plain exists would follow the link and also say false if the target had gone and the link
  // had stayed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "link")));
  EXPECT_TRUE(fs::exists(folder.path() / "target" / "keep.txt"));
}

TEST(RemoveTreeNoFollow, MissingIsSuccessAndFailuresAreReported) {
  TempFolder folder;
  EXPECT_TRUE(remove_tree_no_follow(folder.path() / "absent").has_value());
  // A missing parent folder counts as already removed too, just like a missing last entry.
  EXPECT_TRUE(remove_tree_no_follow(folder.path() / "no" / "parent").has_value());

  // Even root cannot unlink in /proc.
  auto refused = remove_tree_no_follow("/proc/self/comm");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("/proc/self/comm: ")) << refused.error();
}

TEST(RemoveTreeNoFollow, NamesTheEntryThatCouldNotBeRemoved) {
  // Root could delete the file despite the folder's mode, so the expected failure would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempFolder folder;
  const fs::path locked = folder.path() / "locked";
  write(locked / "inner" / "f.txt", "f");
  // Without write permission the folder can still be listed and entered, but nothing in it can be
  // unlinked. The failure therefore arises at f.txt, two levels below the path given.
  fs::permissions(locked / "inner", fs::perms::owner_read | fs::perms::owner_exec);
  auto result = remove_tree_no_follow(locked);
  // Given back before the assertions, so that the folder can be cleaned up even when one of them
  // ends the test.
  fs::permissions(locked / "inner", fs::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("f.txt: Permission denied (os error 13)"), std::string::npos);
}

TEST(ReadFileNoFollow, ReadsFilesRefusesLinksAndReportsMissing) {
  TempFolder folder;
  write(folder.path() / "real", "line\n");
  fs::create_symlink(folder.path() / "real", folder.path() / "link");

  auto real = read_file_no_follow(folder.path() / "real");
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->value_or("?"), "line\n");
  auto missing = read_file_no_follow(folder.path() / "none");
  ASSERT_TRUE(missing.has_value());
  // A missing file is a success holding an empty optional; the error side carries an errno number
  // instead.
  EXPECT_FALSE(missing->has_value());
  auto link = read_file_no_follow(folder.path() / "link");
  ASSERT_FALSE(link.has_value());
  // ELOOP is the errno for a symbolic link met where following is refused, so the link's readable
  // target makes no difference.
  EXPECT_EQ(link.error(), ELOOP);
  auto dir = read_file_no_follow(folder.path());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), EISDIR);
}

}  // namespace
}  // namespace korvane::platform
