// Report files in a real context folder read against the real application
// state: attribution to the registered owner or the registered working folder,
// the events and their order, the scan's deletions and the removal of a file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "agents/sessions/context_gauge.h"
#include "agents/sessions/context_reading_file.h"
#include "agents/sessions/context_session.h"
#include "gauge_fixture.h"
#include "store/state/state.h"

namespace korvane::agent_sessions {
namespace {

namespace fs = std::filesystem;
using context_gauge::IngestOutcome;

class ContextIngest : public context_gauge::GaugeFixture {
 protected:
  fs::path report(const std::string& id, const std::string& extra = "") {
    const fs::path file = folder_ / (id + ".json");
    std::ofstream(file) << R"({"session_id":")" << id << R"(","timestamp":"2026-12-15T10:00:00Z")" << extra
                        << R"(,"context_window":{"used_percentage":40,"context_window_size":1000}})";
    return file;
  }
  IngestOutcome ingest(const fs::path& file) { return ingest_context_reading(*state_, shell_, file); }

  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& emit : shell_->emits()) names.push_back(emit.event);
    return names;
  }
  nlohmann::json payload(std::size_t index) const {
    return nlohmann::json::parse(shell_->emits().at(index).payload_json);
  }
  std::size_t stored() { return state_->context_readings.lock()->size(); }
};

TEST_F(ContextIngest, ARegisteredSessionIsStoredAndEmittedUnderItsOwner) {
  register_context_session(*state_, "s1", "stage", "task-a", "implementation", "");
  ASSERT_EQ(ingest(report("s1")), IngestOutcome::stored);
  ASSERT_EQ(events(), std::vector<std::string>{"context:reading"});
  EXPECT_EQ(shell_->emits()[0].payload_json,
            R"({"claudeSessionUuid":"s1","ownerKind":"stage","ownerId":"task-a","stage":"implementation",)"
            R"("usedPercent":40.0,"remainingPercent":null,"contextWindowSize":1000,"usedTokens":400,)"
            R"("isNull":false,"receivedAt":"2026-12-15T10:00:00Z"})");

  // A later registration replaces the owner; the newer reading replaces the older.
  register_context_session(*state_, "s1", "chat", "chat-1", "chat", "");
  ASSERT_EQ(ingest(report("s1")), IngestOutcome::stored);
  auto readings = state_->context_readings.lock();
  ASSERT_EQ(readings->size(), 1u);
  EXPECT_EQ(readings->at("s1").owner_id, "chat-1");
}

// Each start of a stage's agent is a new conversation: the owner's older ones, and their
// readings, go with it, so the maps hold one per owner however often the agent was started.
TEST_F(ContextIngest, ANewConversationOfAnOwnerLetsGoOfItsOlderOnesAndTheirReadings) {
  register_context_session(*state_, "other-task", "stage", "task-b", "scope", "");
  ASSERT_EQ(ingest(report("other-task")), IngestOutcome::stored);
  for (int start = 0; start < 5; ++start) {
    const std::string id = "start-" + std::to_string(start);
    register_context_session(*state_, id, "stage", "task-a", "scope", "");
    ASSERT_EQ(ingest(report(id)), IngestOutcome::stored);
  }
  // The same task in another stage is another owner.
  register_context_session(*state_, "review-1", "stage", "task-a", "review", "");

  const auto owners = *state_->context_sessions.lock();
  EXPECT_EQ(owners.size(), 3u);
  EXPECT_EQ(owners.count("start-4"), 1u);
  EXPECT_EQ(owners.count("other-task"), 1u);
  EXPECT_EQ(owners.count("review-1"), 1u);
  const auto readings = *state_->context_readings.lock();
  EXPECT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings.count("start-4"), 1u);
  EXPECT_EQ(readings.count("other-task"), 1u);

  // A resume registers the same conversation again and keeps its reading.
  register_context_session(*state_, "start-4", "stage", "task-a", "scope", "");
  EXPECT_EQ(state_->context_readings.lock()->count("start-4"), 1u);
}

TEST_F(ContextIngest, AnUnregisteredSessionIsLearnedFromItsWorkingFolderOnce) {
  const fs::path worktree = temp_.path() / "repo/.korvane-worktrees/task-b";
  fs::create_directories(worktree);
  fs::create_directory_symlink(temp_.path() / "repo", temp_.path() / "link");
  // Registered through a link; the agent CLI reports the resolved folder.
  register_context_session(*state_, "other", "stage", "task-b", "review",
                           (temp_.path() / "link/.korvane-worktrees/task-b").string());

  ASSERT_EQ(ingest(report("s2", R"(,"cwd":")" + worktree.string() + "\"")), IngestOutcome::stored);
  ASSERT_EQ(events(), (std::vector<std::string>{"context:session", "context:reading"}));
  EXPECT_EQ(shell_->emits()[0].payload_json,
            R"({"claudeSessionUuid":"s2","ownerKind":"stage","ownerId":"task-b","stage":"review","resumed":false})");
  EXPECT_EQ(payload(1)["ownerId"], "task-b");

  // The binding is kept: the next report needs no folder and learns nothing new.
  ASSERT_EQ(ingest(report("s2")), IngestOutcome::stored);
  EXPECT_EQ(events(), (std::vector<std::string>{"context:session", "context:reading", "context:reading"}));
}

TEST_F(ContextIngest, NoOwnerAndUnreadableFilesStoreAndEmitNothing) {
  register_context_session(*state_, "known", "build", "b1", "build", (temp_.path()).string());
  EXPECT_EQ(ingest(report("s3", R"(,"cwd":"/elsewhere")")), IngestOutcome::owner_unknown);
  EXPECT_EQ(ingest(report("s4")), IngestOutcome::owner_unknown);
  std::ofstream(folder_ / "bad.json") << "{not json";
  std::ofstream(folder_ / "noid.json") << R"({"session_id":""})";
  EXPECT_EQ(ingest(folder_ / "bad.json"), IngestOutcome::unreadable);
  EXPECT_EQ(ingest(folder_ / "noid.json"), IngestOutcome::unreadable);
  EXPECT_EQ(ingest(folder_ / "missing.json"), IngestOutcome::unreadable);
  EXPECT_EQ(ingest(folder_), IngestOutcome::unreadable);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(stored(), 0u);
}

TEST_F(ContextIngest, TheScanIngestsAndDeletesOnlyStaleFilesWithoutOwner) {
  register_context_session(*state_, "live", "stage", "task-c", "scope", "");
  const fs::path live = report("live");
  const fs::path stale = report("stale");
  const fs::path fresh = report("fresh");  // another window's session, say
  const fs::path broken = folder_ / "broken.json";
  const fs::path temporary = folder_ / "live.json.tmp";
  std::ofstream(broken) << "[";
  std::ofstream(temporary) << "{}";
  const auto now = fs::file_time_type::clock::now();
  for (const auto& old : {stale, broken, temporary}) fs::last_write_time(old, now - std::chrono::hours(25));

  std::vector<fs::path> seen;
  scan_context_drop_dir(folder_, [&](const fs::path& file) {
    seen.push_back(file);
    return ingest(file);
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<fs::path>{broken, fresh, live, stale}));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_EQ(events(), std::vector<std::string>{"context:reading"});

  scan_context_drop_dir(temp_.path() / "no-such-folder", [&](const fs::path&) {
    ADD_FAILURE() << "nothing to ingest";
    return IngestOutcome::unreadable;
  });
}

TEST_F(ContextIngest, RemovingAFileNeedsAValidSessionId) {
  const fs::path own = report("ended-1");
  std::ofstream(temp_.path() / "outside.json") << "{}";
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub/x.json") << "{}";
  // Names inside the folder that no session id can have are left alone too.
  std::ofstream(folder_ / "a b.json") << "{}";
  for (const std::string& id :
       std::vector<std::string>{"../outside", "sub/x", "", "..", ".", std::string(129, 'a'), "a b", "a\\b"}) {
    remove_context_reading_file(folder_, id);
  }
  EXPECT_TRUE(fs::exists(temp_.path() / "outside.json"));
  EXPECT_TRUE(fs::exists(folder_ / "sub/x.json"));
  EXPECT_TRUE(fs::exists(folder_ / "a b.json"));
  EXPECT_TRUE(fs::exists(own));

  register_context_session(*state_, "ended-1", "stage", "t", "implementation", "");
  ASSERT_EQ(ingest(own), IngestOutcome::stored);
  remove_context_reading_file(folder_, "ended-1");
  remove_context_reading_file(folder_, "ended-1");  // no file any more: ignored
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(stored(), 1u);  // the last reading stays
}

}  // namespace
}  // namespace korvane::agent_sessions
