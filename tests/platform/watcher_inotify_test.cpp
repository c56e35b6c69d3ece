// Real inotify on temporary folders: the notices of creating, renaming and
// deleting files, folders appearing later, folders left out, and stopping.
#include "platform/watcher_inotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InotifyWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-inotify-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    if (watcher_) watcher_->stop();
    fs::remove_all(root_);
  }

  void start(WatchOptions options = {}) {
    auto created = InotifyWatcher::create();
    ASSERT_TRUE(created) << created.error();
    watcher_ = std::move(*created);
    auto watched = watcher_->watch(root_, std::move(options));
    ASSERT_TRUE(watched) << watched.error();
  }

  void write(const fs::path& relative, const std::string& text) { std::ofstream(root_ / relative) << text; }

  // Every notice until `wanted` has been seen (and, with `also`, that one
  // too), or twenty seconds pass: a safety net only a lost notice reaches.
  std::vector<ChangeNotice> collect_until(const std::function<bool(const ChangeNotice&)>& wanted,
                                          const std::function<bool(const ChangeNotice&)>& also = {}) {
    std::vector<ChangeNotice> seen;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      ChangeNotice notice;
      if (watcher_->channel()->wait_for(notice, 50ms) != ChangeChannel::Wait::notice) continue;
      seen.push_back(notice);
      if (contains(seen, wanted) && (!also || contains(seen, also))) break;
    }
    return seen;
  }

  static std::function<bool(const ChangeNotice&)> is(ChangeKind kind, fs::path path) {
    return [kind, path](const ChangeNotice& notice) {
      return notice.kind == kind && std::find(notice.paths.begin(), notice.paths.end(), path) != notice.paths.end();
    };
  }

  static bool contains(const std::vector<ChangeNotice>& seen, const std::function<bool(const ChangeNotice&)>& match) {
    return std::any_of(seen.begin(), seen.end(), match);
  }

  fs::path root_;
  std::unique_ptr<InotifyWatcher> watcher_;
};

TEST_F(InotifyWatcherTest, ReportsCreateRenameAndDeleteWithAbsolutePaths) {
  start();
  write("a.txt", "one");
  EXPECT_TRUE(
      contains(collect_until(is(ChangeKind::create, root_ / "a.txt")), is(ChangeKind::create, root_ / "a.txt")));

  // An editor's save: write a temporary file, rename it over the original.
  write("a.txt.swp", "two");
  fs::rename(root_ / "a.txt.swp", root_ / "a.txt");
  auto renamed = collect_until(is(ChangeKind::modify, root_ / "a.txt.swp"), [&](const ChangeNotice& n) {
    return n.kind == ChangeKind::modify && n.paths == std::vector<fs::path>{root_ / "a.txt"} &&
           !fs::exists(root_ / "a.txt.swp");
  });
  EXPECT_TRUE(contains(renamed, is(ChangeKind::modify, root_ / "a.txt.swp")));
  EXPECT_TRUE(contains(renamed, is(ChangeKind::modify, root_ / "a.txt")));
  EXPECT_FALSE(contains(renamed, is(ChangeKind::remove, root_ / "a.txt.swp")));

  fs::remove(root_ / "a.txt");
  EXPECT_TRUE(
      contains(collect_until(is(ChangeKind::remove, root_ / "a.txt")), is(ChangeKind::remove, root_ / "a.txt")));
}

TEST_F(InotifyWatcherTest, WatchesFoldersThatAppearAndListsWhatTheyAlreadyHold) {
  start();
  fs::create_directories(root_ / "new/deep");
  write("new/deep/early.txt", "x");
  auto seen = collect_until(is(ChangeKind::create, root_ / "new/deep/early.txt"));
  EXPECT_TRUE(contains(seen, is(ChangeKind::create, root_ / "new")));
  // The notice above comes once the new folders are watched: this file is
  // reported by the new folder's own watch.
  write("new/deep/late.txt", "y");
  EXPECT_TRUE(contains(collect_until(is(ChangeKind::create, root_ / "new/deep/late.txt")),
                       is(ChangeKind::create, root_ / "new/deep/late.txt")));
}

TEST_F(InotifyWatcherTest, AMovedFolderIsWatchedUnderItsNewName) {
  fs::create_directories(root_ / "old/inner");
  start();
  fs::rename(root_ / "old", root_ / "new");
  collect_until(is(ChangeKind::modify, root_ / "new"));
  write("new/inner/file.txt", "x");
  auto seen = collect_until(is(ChangeKind::create, root_ / "new/inner/file.txt"));
  EXPECT_TRUE(contains(seen, is(ChangeKind::create, root_ / "new/inner/file.txt")));
  EXPECT_FALSE(contains(seen, is(ChangeKind::create, root_ / "old/inner/file.txt")));
  auto folders = watcher_->watched_folders();
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<fs::path>{root_, root_ / "new", root_ / "new/inner"}));
}

// Leaf folders (as a project's task folders are) beside nested ones: each real folder
// there at the start is watched, a link to one is not followed, and a folder made later
// inside a leaf is watched as it appears.
TEST_F(InotifyWatcherTest, WatchesEveryFolderAlreadyThereButNoLinkedOne) {
  fs::create_directories(root_ / "a/b/c");
  fs::create_directories(root_ / "leaf");
  write("leaf/task.md", "x");
  write("top.txt", "y");
  fs::create_directory_symlink(root_ / "a", root_ / "linked");
  start();
  auto folders = watcher_->watched_folders();
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<fs::path>{root_, root_ / "a", root_ / "a/b", root_ / "a/b/c", root_ / "leaf"}));

  fs::create_directory(root_ / "leaf/later");
  collect_until(is(ChangeKind::create, root_ / "leaf/later"));
  write("leaf/later/file.txt", "z");
  EXPECT_TRUE(contains(collect_until(is(ChangeKind::create, root_ / "leaf/later/file.txt")),
                       is(ChangeKind::create, root_ / "leaf/later/file.txt")));
}

TEST_F(InotifyWatcherTest, LeavesOutTheFoldersTheFilterRefuses) {
  fs::create_directories(root_ / "node_modules/pkg");
  fs::create_directories(root_ / "src");
  start({.recursive = true, .skip_folder = [](const fs::path& folder) { return folder.filename() == "node_modules"; }});
  const auto folders = watcher_->watched_folders();
  EXPECT_EQ(std::count(folders.begin(), folders.end(), root_ / "src"), 1);
  EXPECT_EQ(std::count_if(folders.begin(), folders.end(),
                          [](const fs::path& f) { return f.string().find("node_modules") != std::string::npos; }),
            0);

  write("node_modules/pkg/index.js", "x");
  write("src/main.cpp", "y");
  auto seen = collect_until(is(ChangeKind::create, root_ / "src/main.cpp"));
  EXPECT_TRUE(contains(seen, is(ChangeKind::create, root_ / "src/main.cpp")));
  EXPECT_FALSE(contains(seen, is(ChangeKind::create, root_ / "node_modules/pkg/index.js")));
}

TEST_F(InotifyWatcherTest, WithoutRecursionWatchesOnlyTheFolderItself) {
  fs::create_directories(root_ / "sub");
  start({.recursive = false, .skip_folder = {}});
  EXPECT_EQ(watcher_->watched_folders(), std::vector<fs::path>{root_});
  write("sub/inner.json", "{}");
  write("top.json", "{}");
  auto seen = collect_until(is(ChangeKind::create, root_ / "top.json"));
  EXPECT_FALSE(contains(seen, is(ChangeKind::create, root_ / "sub/inner.json")));
}

TEST_F(InotifyWatcherTest, StoppingClosesTheChannel) {
  start();
  auto channel = watcher_->channel();
  watcher_->stop();
  watcher_->stop();
  ChangeNotice notice;
  EXPECT_EQ(channel->wait_for(notice, 1s), ChangeChannel::Wait::closed);
}

TEST_F(InotifyWatcherTest, FailsForARootThatIsNotThere) {
  auto created = InotifyWatcher::create();
  ASSERT_TRUE(created);
  auto watched = (*created)->watch(root_ / "missing", {});
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::platform
