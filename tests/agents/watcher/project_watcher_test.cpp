// The project and context watcher threads over real inotify and over a channel
// fed by the test: grouping, coalescing, the quiet period and shutdown.
#include "agents/watcher/project_watcher.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/reading_marks.h"
#include "watcher_fixture.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;
using platform::ChangeKind;
using namespace std::chrono_literals;

// Runs both watcher threads and checks which events reach the in-process loop. SetUp builds the
// tree before a watcher starts, so its own writes bring no notices. The tests on disk change files
// and collect the result through deliveries_when, whose marks flush out late batches, so a
// repeated event shows up in the counts. Two tests skip the disk and feed run_project_thread
// through a ChangeChannel. The context test records calls of the ingest callback instead of
// deliveries, sharing them with the watcher under a mutex.
class ProjectWatcherTest : public WatcherFixture {
 protected:
  void SetUp() override {
    WatcherFixture::SetUp();
    // The burst test later writes one file under each of these patterns. The .git folder is not
    // listed, so the watcher has to leave it out by a rule of its own.
    write(".gitignore", "node_modules/\n.korvane-worktrees/\n*.log\n");
    for (const char* folder : {".git/objects", ".korvane/tasks/T1", ".korvane/sessions", "node_modules/pkg",
                               ".korvane-worktrees/T1/src", "src"}) {
      fs::create_directories(root_ / folder);
    }
  }
};

TEST_F(ProjectWatcherTest, WatchesNeitherGitNorIgnoredFolders) {
  auto watcher = start_fs_watcher(loop_, root_, {});
  ASSERT_TRUE(watcher) << watcher.error();
  auto folders = (*watcher)->watch().watched_folders();
  std::sort(folders.begin(), folders.end());
  // Paths compare element by element, so a parent sorts before its children, and this list has to
  // be kept in that order. A folder added to SetUp that no rule skips belongs here too.
  const std::vector<fs::path> expected{root_,
                                       root_ / ".korvane",
                                       root_ / ".korvane/sessions",
                                       root_ / ".korvane/tasks",
                                       root_ / ".korvane/tasks/T1",
                                       root_ / "src"};
  EXPECT_EQ(folders, expected);
}

TEST_F(ProjectWatcherTest, WorktreesAreSkippedBeforeTheGitignoreNamesThem) {
  // This takes away the only rule that covered node_modules, while .git and the worktrees must
  // stay skipped without it.
  fs::remove(root_ / ".gitignore");
  auto watcher = start_fs_watcher(loop_, root_, {});
  ASSERT_TRUE(watcher) << watcher.error();
  for (const auto& folder : (*watcher)->watch().watched_folders()) {
    EXPECT_FALSE(folder.string().find(".korvane-worktrees") != std::string::npos) << folder;
    EXPECT_FALSE(folder.string().find("/.git") != std::string::npos) << folder;
  }
  const auto folders = (*watcher)->watch().watched_folders();
  // Proves that the ignore rules were really gone and that the list was not empty; with an empty
  // list the loop above would pass without checking anything.
  EXPECT_NE(std::find(folders.begin(), folders.end(), root_ / "node_modules/pkg"), folders.end());
}

TEST_F(ProjectWatcherTest, EmitsEachGroupOnceAfterABurst) {
  // The callback may run while the test's thread is busy elsewhere, so the vector is touched only
  // under this lock. Both are declared before the watcher and are therefore destroyed after it.
  std::mutex mutex;
  std::vector<std::string> own_ids_asked;
  WatchServices services;
  services.own_presence_session_id = [](const platform::AppHandlePtr&) { return std::string("me"); };
  services.list_peer_presences = [&](const fs::path& sessions, const std::string& own_id, auto) {
    std::lock_guard lock(mutex);
    own_ids_asked.push_back(own_id);
    EXPECT_EQ(sessions, root_ / ".korvane/sessions");
    return std::string(R"([{"sessionId":"peer"}])");
  };
  auto watcher = start_fs_watcher(loop_, root_, services);
  ASSERT_TRUE(watcher) << watcher.error();

  // The file does not exist yet, so the first write creates it and the second modifies it. The
  // batch must merge the two into one path of kind "create".
  write(".korvane/tasks/T1/state.json", "{}");
  write(".korvane/tasks/T1/state.json", "{\"a\":1}");
  // Counts as a presence change only: the korvane payload below must list state.json and not this
  // file.
  write(".korvane/sessions/peer.json", "{}");
  write("src/main.cpp", "int main() {}");
  // This write and the next three must leave no trace. The first three land in folders without a
  // watch, but src is watched, so debug.log has to be dropped by its own path.
  write(".git/HEAD", "ref: refs/heads/main");
  write("node_modules/pkg/index.js", "x");
  write(".korvane-worktrees/T1/src/a.cpp", "x");
  write("src/debug.log", "x");

  // Waiting for all three groups before the marks are made matters: a batch split in two would
  // then appear as a second delivery of some event and break the counts of one.
  const auto deliveries = deliveries_when(
      [](const std::vector<Delivery>& d) {
        return find(d, "fs:korvane-changed") && find(d, "fs:repo-changed") && find(d, "fs:peer-presence-changed");
      },
      mark_on_disk());
  EXPECT_EQ(count(deliveries, "fs:korvane-changed"), 1u);
  EXPECT_EQ(count(deliveries, "fs:repo-changed"), 1u);
  EXPECT_EQ(count(deliveries, "fs:peer-presence-changed"), 1u);
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_EQ(deliveries[0].event, "fs:korvane-changed");  // the batch's emit order

  const auto korvane = nlohmann::json::parse(find(deliveries, "fs:korvane-changed")->payload_json);
  // The braces build a JSON array of one element, so a path listed twice for the two writes would
  // fail here.
  EXPECT_EQ(korvane["paths"], nlohmann::json{(root_ / ".korvane/tasks/T1/state.json").string()});
  EXPECT_EQ(korvane["kind"], "create");
  EXPECT_EQ(korvane["affectedTaskIds"], nlohmann::json{"T1"});
  // Compared as text, which also fixes the compact form and the order of the keys, "paths" before
  // "kind".
  EXPECT_EQ(find(deliveries, "fs:repo-changed")->payload_json,
            "{\"paths\":[\"" + (root_ / "src/main.cpp").string() + "\"],\"kind\":\"create\"}");
  EXPECT_EQ(find(deliveries, "fs:peer-presence-changed")->payload_json, R"({"peers":[{"sessionId":"peer"}]})");
  // The watcher is still running at this point, so reading the vector needs the lock as well.
  std::lock_guard lock(mutex);
  EXPECT_EQ(own_ids_asked, std::vector<std::string>{"me"});
}

TEST_F(ProjectWatcherTest, ReportsARenameAsAModifyAndADeleteAsARemove) {
  write("src/keep.txt", "old");
  auto watcher = start_fs_watcher(loop_, root_, {});
  ASSERT_TRUE(watcher) << watcher.error();
  write("src/keep.txt.new", "new");
  fs::rename(root_ / "src/keep.txt.new", root_ / "src/keep.txt");
  auto deliveries =
      deliveries_when([](const auto& d) { return find(d, "fs:repo-changed") != nullptr; }, mark_on_disk());
  ASSERT_EQ(count(deliveries, "fs:repo-changed"), 1u);
  auto payload = nlohmann::json::parse(find(deliveries, "fs:repo-changed")->payload_json);
  EXPECT_EQ(payload["kind"], "create");  // a temporary file of another program was created in the same batch
  EXPECT_TRUE(std::find(payload["paths"].begin(), payload["paths"].end(), (root_ / "src/keep.txt").string()) !=
              payload["paths"].end());

  // The loop keeps its whole history and deliveries_when returns all of it, so later steps wait
  // for growth instead of an event name. With 1 delivery here, the rename makes it 2 and the
  // removal 3.
  const std::size_t before = deliveries.size();
  fs::rename(root_ / "src/keep.txt", root_ / "src/moved.txt");
  deliveries = deliveries_when([&](const auto& d) { return d.size() > before; }, mark_on_disk());
  ASSERT_EQ(deliveries.size(), before + 1);
  EXPECT_EQ(nlohmann::json::parse(deliveries.back().payload_json)["kind"], "modify");

  fs::remove(root_ / "src/moved.txt");
  deliveries = deliveries_when([&](const auto& d) { return d.size() > before + 1; }, mark_on_disk());
  ASSERT_EQ(deliveries.size(), before + 2);
  EXPECT_EQ(deliveries.back().payload_json,
            "{\"paths\":[\"" + (root_ / "src/moved.txt").string() + "\"],\"kind\":\"remove\"}");
}

// The atomic writer renames a temporary file of its own over the target: the
// target is modified, and the temporary file is never reported.
TEST_F(ProjectWatcherTest, AnAtomicRewriteIsAModifyOfTheFileAlone) {
  // Both files exist before the watcher starts, so a "create" in the payload could only come from
  // a temporary file that leaked through.
  write(".korvane/tasks/T1/task.md", "old");
  write(".korvane/tasks/T1/state.json", "{}");
  auto watcher = start_fs_watcher(loop_, root_, {});
  ASSERT_TRUE(watcher) << watcher.error();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(write_file_atomic(root_ / ".korvane/tasks/T1/task.md", "new " + std::to_string(round)));
    ASSERT_TRUE(write_file_atomic(root_ / ".korvane/tasks/T1/state.json", "{\"round\":" + std::to_string(round) + "}"));
  }
  const auto deliveries =
      deliveries_when([](const auto& d) { return find(d, "fs:korvane-changed") != nullptr; }, mark_on_disk());
  ASSERT_EQ(count(deliveries, "fs:korvane-changed"), 1u);
  const auto payload = nlohmann::json::parse(find(deliveries, "fs:korvane-changed")->payload_json);
  EXPECT_EQ(payload["kind"], "modify");
  // The paths come sorted by name: state.json stands first although each round rewrites task.md
  // before it. Three rounds still give each file one entry.
  EXPECT_EQ(payload["paths"], (nlohmann::json{(root_ / ".korvane/tasks/T1/state.json").string(),
                                              (root_ / ".korvane/tasks/T1/task.md").string()}));
}

TEST_F(ProjectWatcherTest, AStreamOfNoticesWaitsForTheQuietPeriod) {
  auto channel = std::make_shared<platform::ChangeChannel>();
  std::thread thread(run_project_thread, channel, loop_, root_, nullptr, WatchServices{});
  // Five notices about 10 ms apart must end in one delivery, so each gap has to be shorter than
  // the quiet period.
  for (int i = 0; i < 5; ++i) {
    channel->send({ChangeKind::modify, {root_ / ("f" + std::to_string(i))}, false});
    std::this_thread::sleep_for(10ms);
  }
  // No inotify stands behind this channel, so the marks are sent as notices too; the files they
  // name never exist on disk.
  const auto deliveries = deliveries_when([](const auto& d) { return !d.empty(); },
                                          [&](const fs::path& path) {
                                            channel->send({ChangeKind::modify, {path}, false});
                                          });
  // Closing comes before the join because the thread ends only on the closed channel. Both come
  // before the assertions, since an early return with a joinable std::thread would terminate the
  // program.
  channel->close();
  thread.join();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(deliveries[0].payload_json)["paths"].size(), 5u);
}

TEST_F(ProjectWatcherTest, ClosingInTheMiddleOfABurstEmitsNothing) {
  auto channel = std::make_shared<platform::ChangeChannel>();
  std::thread thread(run_project_thread, channel, loop_, root_, nullptr, WatchServices{});
  channel->send({ChangeKind::modify, {root_ / "a"}, false});
  channel->send({ChangeKind::modify, {root_ / ".korvane/x"}, false});
  // Closes while a notice of each group, repository and .korvane, is still pending; the thread
  // must drop them and not flush them on its way out.
  channel->close();
  thread.join();  // the thread ends on the closed channel
  // Lets anything the thread had already posted arrive first; otherwise the empty list could just
  // mean that the check came too early.
  loop_->wait_idle();
  EXPECT_TRUE(loop_->deliveries().empty());
}

TEST_F(ProjectWatcherTest, ContextThreadIngestsEachReadingOnce) {
  fs::create_directories(root_ / "context");
  std::mutex mutex;
  std::vector<fs::path> ingested;
  support::ReadingMarks marks(root_ / "context");
  WatchServices services;
  services.ingest_context_reading = [&](const platform::AppHandlePtr&, const fs::path& file) {
    // Files that belong to the marks return early and are not recorded, so the exact comparison at
    // the end sees real readings only.
    if (marks.read(file)) return context_gauge::IngestOutcome::stored;
    std::lock_guard lock(mutex);
    ingested.push_back(file);
    return context_gauge::IngestOutcome::stored;
  };
  auto watcher = start_context_watcher(loop_, root_ / "context", services);
  ASSERT_TRUE(watcher) << watcher.error();
  write("context/s1.json", "{}");
  write("context/s1.json", "{\"used\":1}");
  write("context/s1.json.tmp", "{}");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    {
      // The inner block frees the lock before the sleep, so the callback is not held up while this
      // loop polls. On a timeout the loop ends too, and the comparison below fails on an empty
      // list.
      std::lock_guard lock(mutex);
      if (!ingested.empty() || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(marks.settle());  // a second read of the file would have come before
  std::lock_guard lock(mutex);
  EXPECT_EQ(ingested, std::vector<fs::path>{root_ / "context/s1.json"});
}

TEST_F(ProjectWatcherTest, StartFailsForAMissingFolder) {
  // The error comes back from the start call itself, and its prefix tells which of the two
  // watchers failed.
  auto project = start_fs_watcher(loop_, root_ / "missing", {});
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error(), "Failed to watch path: No such file or directory (os error 2)");
  auto context = start_context_watcher(loop_, root_ / "missing", {});
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(), "Failed to watch context directory: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::watcher
