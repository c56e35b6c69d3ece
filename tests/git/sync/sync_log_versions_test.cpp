// The checkout's sync log as a newer version left it, through this version's
// syncs and a restart: the members this version does not know, in the log and
// in an entry, are still there where they stood, beside the entries it added.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using testing::RunningLoopsTest;

class SyncLogVersionsTest : public RunningLoopsTest {};

TEST_F(SyncLogVersionsTest, ANewerVersionsMembersKeepTheirPlacesThroughSyncsAndARestart) {
  // The newer members before the log's first field and between an entry's fields.
  const std::string oldest_entry =
      R"({"kind":"synced","mergedCommits":2,"host":{"name":"ci","n":[1]},"at":"2026-12-01T10:00:00Z"})";
  write(".korvane/sync-log.json",
        R"({"machine":"m1","entries":[)" + oldest_entry + R"(],"rotatedAt":"2026-12-01T09:00:00Z"})");
  auto first = start(repo_);
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer task\n"}}, "peer one");
  sync_now(*first);
  // The restart: this loop ends and a new one reads the log it left.
  ASSERT_TRUE(first->sender().send(Shutdown{}));
  ASSERT_TRUE(first->wait_ended(std::chrono::seconds(120)));
  auto second = start(repo_);
  peer_pushes({{".korvane/tasks/p2/task.md", "# Second\n"}}, "peer two");
  sync_now(*second);

  const auto log = nlohmann::ordered_json::parse(read(".korvane/sync-log.json"));
  EXPECT_EQ(log.value("rotatedAt", ""), "2026-12-01T09:00:00Z") << log.dump(2);
  EXPECT_EQ(log.begin().key(), "machine") << log.dump(2);
  EXPECT_EQ(log.value("machine", ""), "m1");
  ASSERT_GE(log.at("entries").size(), 3u) << log.dump(2);
  EXPECT_EQ(log.at("entries").front().dump(), oldest_entry);
  // The kept entry and a merge of each run: the second run's start-up pull may
  // have merged the peer's push before the sync asked for, which then finds nothing.
  const auto kinds = logged_kinds();
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "synced"), 3) << log.dump(2);
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/p2/task.md"));
}

}  // namespace
}  // namespace korvane::sync
