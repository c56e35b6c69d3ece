// Sorting notices into the three groups, the batch kind, and the context batch.
#include "agents/watcher/change_batch.h"

#include <nlohmann/json.hpp>

#include "agents/watcher/affected_tasks.h"
#include "watcher_fixture.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;
using platform::ChangeKind;
using platform::ChangeNotice;

class ChangeBatchTest : public WatcherFixture {
 protected:
  // With no ignore text the matcher stays null, and the batch then works without ignore rules.
  ProjectBatch batch(const std::string& gitignore = "") {
    std::shared_ptr<const gitignore::GitignoreMatcher> matcher;
    if (!gitignore.empty()) {
      matcher =
          std::make_shared<const gitignore::GitignoreMatcher>(*gitignore::GitignoreMatcher::parse(root_, gitignore));
    }
    return ProjectBatch(ProjectFolders::of_root(root_), matcher);
  }
  // The first event with the given name is parsed. When there is none the result is JSON null,
  // which equals none of the expected objects.
  static nlohmann::json payload(const std::vector<PendingEvent>& events, const std::string& name) {
    for (const auto& event : events) {
      if (event.event == name) return nlohmann::json::parse(event.payload_json);
    }
    return nullptr;
  }
};

TEST_F(ChangeBatchTest, SortsPathsIntoTaskRepositoryAndPresenceGroups) {
  write("build/out.o", "x");  // a real folder, so the folder rule applies
  auto project = batch("build/\n*.log\n");
  // The nine paths split up as follows: the two task files and config.yaml make the three korvane
  // paths, peer.json counts only as presence, and src/a.cpp is the one repository path. The .git
  // entry, the build folder with its content and the .log file are dropped.
  project.add({ChangeKind::modify,
               {root_ / ".korvane/tasks/T1/state.json", root_ / ".korvane/sessions/peer.json", root_ / "src/a.cpp",
                root_ / ".git/index", root_ / "build", root_ / "build/out.o", root_ / "src/x.log",
                root_ / ".korvane/tasks/T2/task.md", root_ / ".korvane/config.yaml"},
               false});
  EXPECT_TRUE(project.has_presence_changes());
  const auto events = project.take_file_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "fs:korvane-changed");
  EXPECT_EQ(events[1].event, "fs:repo-changed");
  const auto korvane = payload(events, "fs:korvane-changed");
  EXPECT_EQ(korvane["paths"].size(), 3u);
  EXPECT_EQ(korvane["affectedTaskIds"], (nlohmann::json{"T1", "T2"}));
  // Comparing the whole object also rules out extra members. The inner braces around the single
  // path make it a JSON array of one element.
  EXPECT_EQ(payload(events, "fs:repo-changed"),
            (nlohmann::json{{"paths", {(root_ / "src/a.cpp").string()}}, {"kind", "modify"}}));
  EXPECT_EQ(events[1].payload_json.find("affectedTaskIds"), std::string::npos);
  EXPECT_TRUE(project.empty());
}

// A running agent's kept output is rewritten every few seconds: it tells no one's presence.
TEST_F(ChangeBatchTest, KeptTerminalOutputIsNoPresenceChange) {
  auto project = batch();
  // Both the log file and its folder are given, since a write may be reported for either; neither
  // may count as presence or produce a file event.
  project.add(
      {ChangeKind::modify, {root_ / ".korvane/sessions/output/s1.log", root_ / ".korvane/sessions/output"}, false});
  EXPECT_FALSE(project.has_presence_changes());
  EXPECT_TRUE(project.take_file_events().empty());
}

TEST_F(ChangeBatchTest, KeepsTheStrongestKindAndEachPathOnce) {
  struct Case {
    std::vector<ChangeKind> kinds;
    const char* expected;
  };
  // Together the cases fix the order remove, create, modify, other, any, from strongest to
  // weakest. In the third, the create in the middle survives the modify that follows it. The order
  // of arrival does not matter: other followed by modify still gives modify.
  const Case cases[] = {
      {{ChangeKind::create, ChangeKind::remove}, "remove"},
      {{ChangeKind::modify, ChangeKind::modify}, "modify"},
      {{ChangeKind::modify, ChangeKind::create, ChangeKind::modify}, "create"},
      {{ChangeKind::any, ChangeKind::other}, "other"},
      {{ChangeKind::other, ChangeKind::modify}, "modify"},
  };
  for (const Case& c : cases) {
    auto project = batch();
    for (ChangeKind kind : c.kinds) project.add({kind, {root_ / "a.txt"}, false});
    // An access notice adds no path and leaves the kind alone, so b.txt must be absent from the
    // payload.
    project.add({ChangeKind::access, {root_ / "b.txt"}, false});
    const auto events = project.take_file_events();
    ASSERT_EQ(events.size(), 1u);
    // The payload is compared as text, not as parsed JSON, which also fixes the member order:
    // paths first, then kind.
    EXPECT_EQ(events[0].payload_json,
              "{\"paths\":[\"" + (root_ / "a.txt").string() + "\"],\"kind\":\"" + c.expected + "\"}");
  }
}

TEST_F(ChangeBatchTest, LeavesOutTaskIdsWhenNoPathIsInATaskFolder) {
  auto project = batch();
  // Neither path names a task: config.yaml lies outside the tasks folder, and the tasks folder
  // itself has no id after it. The member is then left out altogether instead of being sent as an
  // empty list.
  project.add({ChangeKind::modify, {root_ / ".korvane/config.yaml", root_ / ".korvane/tasks"}, false});
  const auto korvane = payload(project.take_file_events(), "fs:korvane-changed");
  EXPECT_FALSE(korvane.contains("affectedTaskIds"));
  // Two changed files under the same task folder give its id only once.
  EXPECT_EQ(affected_task_ids({root_ / ".korvane/tasks/A/x", root_ / ".korvane/tasks/A/y"}, root_ / ".korvane"),
            std::vector<std::string>{"A"});
}

TEST_F(ChangeBatchTest, ARescanAsksForEveryGroup) {
  auto project = batch();
  // The last field marks the rescan. The root is the only path given and belongs to no single
  // group, yet presence and both file events are raised, since a change in any of them may have
  // gone unseen.
  project.add({ChangeKind::other, {root_}, true});
  EXPECT_TRUE(project.has_presence_changes());
  const auto events = project.take_file_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events, "fs:korvane-changed")["kind"], "other");
}

TEST_F(ChangeBatchTest, ContextBatchKeepsWrittenJsonFilesOnce) {
  ContextBatch context;
  // The extension must be exactly .json in lower case, so a.json.tmp and b.JSON are passed over.
  // The later modify of a.json adds no second entry, and the removed c.json is left out because
  // nothing remains to be read.
  context.add({ChangeKind::create, {root_ / "a.json", root_ / "a.json.tmp", root_ / "b.JSON"}, false});
  context.add({ChangeKind::modify, {root_ / "a.json"}, false});
  context.add({ChangeKind::remove, {root_ / "c.json"}, false});
  EXPECT_EQ(context.take(), std::vector<fs::path>{root_ / "a.json"});
  EXPECT_TRUE(context.empty());
}

}  // namespace
}  // namespace korvane::watcher
