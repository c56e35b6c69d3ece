// Real inotify on temporary folders: the notices of creating, renaming and
// deleting files, folders appearing later, folders left out, and stopping.
#include "platform/watcher_inotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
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

// The count once the watch has caught up with every change made so far: a safety net of
// twenty seconds is reached only by a watch that never settles.
std::optional<SettledChanges> settled(InotifyWatcher& watcher, const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto stamp = watcher.settled_changes(folder, 2)) return stamp;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

// A reader that trusts an unchanged count must never miss a change made before it asked,
// however soon it asks; changes out of the count's reach leave it as it was.
TEST_F(InotifyWatcherTest, ASettledCountHasEveryChangeMadeBeforeTheCall) {
  fs::create_directories(root_ / "tasks/a/logs");
  fs::create_directories(root_ / "elsewhere");
  start();
  const fs::path tasks = root_ / "tasks";
  auto before = settled(*watcher_, tasks);
  ASSERT_TRUE(before);
  for (int round = 0; round < 300; ++round) {
    write("tasks/a/state.json.tmp", std::to_string(round));
    fs::rename(root_ / "tasks/a/state.json.tmp", root_ / "tasks/a/state.json");
    const auto at_once = watcher_->settled_changes(tasks, 2);
    ASSERT_TRUE(!at_once || at_once->changes > before->changes) << "round " << round;
    before = settled(*watcher_, tasks);
    ASSERT_TRUE(before);
  }

  // Deeper than the reach, beside the folder: the same count.
  write("tasks/a/logs/run.log", "x");
  write("elsewhere/note.txt", "x");
  write("top.txt", "x");
  EXPECT_EQ(settled(*watcher_, tasks), before);
  // The folder itself, and a new folder within reach.
  fs::create_directories(root_ / "tasks/b");
  const auto made = settled(*watcher_, tasks);
  ASSERT_TRUE(made);
  EXPECT_GT(made->changes, before->changes);
  fs::rename(tasks, root_ / "tasks-moved");
  const auto moved = settled(*watcher_, tasks);
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->changes, made->changes);

  watcher_->stop();
  EXPECT_FALSE(watcher_->settled_changes(tasks, 2));
}

// A folder the watch leaves out within reach, there from the start or made later, means
// changes there go unheard: no count is given for it, while one beside it still is.
TEST_F(InotifyWatcherTest, NoCountIsGivenWhereAFolderWithinReachIsLeftOut) {
  fs::create_directories(root_ / "tasks/a/hidden");
  fs::create_directories(root_ / "later/a");
  fs::create_directories(root_ / "elsewhere");
  start({.recursive = true, .skip_folder = [](const fs::path& folder) { return folder.filename() == "hidden"; }});
  ASSERT_TRUE(settled(*watcher_, root_ / "elsewhere"));
  EXPECT_FALSE(watcher_->settled_changes(root_ / "tasks", 2));
  ASSERT_TRUE(settled(*watcher_, root_ / "later"));
  fs::create_directories(root_ / "later/a/hidden");
  ASSERT_TRUE(settled(*watcher_, root_ / "elsewhere"));
  EXPECT_FALSE(watcher_->settled_changes(root_ / "later", 2));
  EXPECT_TRUE(watcher_->settled_changes(root_ / "later", 1)) << "out of reach at one level";
}

// Two watches never give equal stamps, so a count kept from a watch since replaced is not trusted.
TEST_F(InotifyWatcherTest, EachWatchStampsItsOwnCounts) {
  start();
  const auto first = settled(*watcher_, root_);
  ASSERT_TRUE(first);
  watcher_->stop();
  start();
  const auto second = settled(*watcher_, root_);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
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
