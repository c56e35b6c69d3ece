// Copying worktree assets: files, folder trees and links, on real folders.
#include "git/worktree/asset_copy.h"

#include <gtest/gtest.h>

#include "git_fixture.h"

namespace korvane::worktree {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

class AssetCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-asset-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    from_ = root_ / "main";
    to_ = root_ / "worktree";
    fs::create_directories(from_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, from_, to_;
};

TEST_F(AssetCopyTest, AFileLandsWithItsParentsCreated) {
  write_text(from_ / "config" / ".env", "SECRET=1\n");
  ASSERT_TRUE(copy_worktree_asset(from_ / "config" / ".env", to_ / "config" / ".env").has_value());
  EXPECT_EQ(read_text(to_ / "config" / ".env"), "SECRET=1\n");
}

TEST_F(AssetCopyTest, AFolderIsCopiedWholeWithLinksKeptAsLinks) {
  write_text(from_ / "secrets" / "a.env", "a");
  write_text(from_ / "secrets" / "deep" / "b.env", "b");
  write_text(root_ / "outside" / "big.bin", "big");
  fs::create_directory_symlink(root_ / "outside", from_ / "secrets" / "linked-dir");
  fs::create_symlink("a.env", from_ / "secrets" / "relative-link");
  ASSERT_TRUE(copy_worktree_asset(from_ / "secrets", to_ / "secrets").has_value());
  EXPECT_EQ(read_text(to_ / "secrets" / "deep" / "b.env"), "b");
  EXPECT_TRUE(fs::is_symlink(to_ / "secrets" / "linked-dir"));
  EXPECT_EQ(fs::read_symlink(to_ / "secrets" / "linked-dir"), root_ / "outside");
  EXPECT_EQ(fs::read_symlink(to_ / "secrets" / "relative-link"), "a.env");
}

TEST_F(AssetCopyTest, LinksAreRecreatedEvenWhenDangling) {
  fs::create_symlink(root_ / "nowhere", from_ / ".env");
  fs::create_directory_symlink(root_, from_ / ".dev");
  ASSERT_TRUE(copy_worktree_asset(from_ / ".env", to_ / ".env").has_value());
  ASSERT_TRUE(copy_worktree_asset(from_ / ".dev", to_ / ".dev").has_value());
  EXPECT_EQ(fs::read_symlink(to_ / ".env"), root_ / "nowhere");
  EXPECT_EQ(fs::read_symlink(to_ / ".dev"), root_);
}

TEST_F(AssetCopyTest, FailuresNameTheStep) {
  const fs::path missing = from_ / ".env";
  EXPECT_EQ(copy_worktree_asset(missing, to_ / ".env").error(),
            "failed to stat " + missing.string() + ": No such file or directory (os error 2)");

  write_text(from_ / ".env", "new");
  write_text(to_ / ".env", "agent's own");
  const auto kept = copy_worktree_asset(from_ / ".env", to_ / ".env");
  ASSERT_FALSE(kept.has_value());
  EXPECT_TRUE(kept.error().starts_with("failed to copy " + (from_ / ".env").string() + " to ")) << kept.error();
  EXPECT_EQ(read_text(to_ / ".env"), "agent's own");

  write_text(to_ / "blocker", "file where a folder must go");
  const auto blocked = copy_worktree_asset(from_ / ".env", to_ / "blocker" / ".env");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("failed to create parent dir " + (to_ / "blocker").string() + ": "))
      << blocked.error();
}

}  // namespace
}  // namespace korvane::worktree
