// state.json: normalisation of old files, the ownership refusal, failed writes
// and the per-task read-modify-write lock, between threads and between processes.
#include "store/task_store/state_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include "platform/process.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "store/task_store/task_files.h"
#include "store/task_store/task_folder.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using testing::event;

class StateFileTest : public ::testing::Test {
 protected:
  fs::path folder() const { return project_.path() / "task-a"; }
  // Writes the JSON straight to disk, past the functions under test. That allows old layouts and
  // foreign owners which the normal write path might change or refuse.
  void store(const nlohmann::json& state) {
    testing::write_text(folder() / "state.json", codec::to_pretty_json(state));
  }
  // Lists everything beside state.json. A write goes through a temporary file that is renamed into
  // place, and an empty list shows that none was left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) {
      const auto name = entry.path().filename().string();
      if (name != "state.json") names.push_back(name);
    }
    return names;
  }
  testing::TempFolder project_;
};

TEST_F(StateFileTest, OldFilesGetAStageMapInMemoryOnly) {
  struct Case {
    const char* name;
    std::string stage;
    std::vector<nlohmann::json> events;
    // One status for each entry of kStageOrder, in that order.
    std::vector<StageStatus> expected;
  };
  using S = StageStatus;
  // Stages before the current one become approved unless a skip event names them, and later ones
  // stay not_started. The current stage is in_progress only if its agent has started:
  // implementation has a start event in the first case, review has none in the second. An unknown
  // stage has no place in the order, so nothing is taken as done.
  const std::vector<Case> cases = {
      {"implementation with a skipped design",
       "implementation",
       {event("stage_skipped", {{"skipped_stage", "design"}}),
        event("stage_agent_started", {{"stage", "implementation"}})},
       {S::approved, S::skipped, S::approved, S::in_progress, S::not_started, S::not_started}},
      {"skip named by `to`",
       "review",
       {event("stage_skipped", {{"to", "architecture"}})},
       {S::approved, S::approved, S::skipped, S::approved, S::not_started, S::not_started}},
      {"unknown stage",
       "shipping",
       {},
       {S::not_started, S::not_started, S::not_started, S::not_started, S::not_started, S::not_started}},
  };
  for (const auto& c : cases) {
    // No stage map is passed, which is what makes this an old file. The approval times sit in a
    // separate stageApprovals object and have to be moved into the new entries.
    auto state = testing::state_value(
        "task-a", c.stage,
        {{"events", c.events},
         {"stageApprovals", {{"scope", "2026-01-02T00:00:00Z"}, {"design", "2026-01-03T00:00:00Z"}}}});
    store(state);
    const std::string before = testing::read_text(folder() / "state.json");
    auto read = read_state_json(folder());
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read->stages) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(read->stages->at(std::string(kStageOrder[i])).status, c.expected[i]) << c.name << " " << kStageOrder[i];
    }
    // With an unknown stage, scope counts as not started, so the approval time is checked for the
    // other two cases.
    if (c.stage != "shipping") {
      EXPECT_EQ(read->stages->at("scope").approved_at, "2026-01-02T00:00:00Z") << c.name;
    }
    if (c.stage == "implementation") {
      // Skipped stages never carry an approval time, even when stageApprovals names them.
      EXPECT_EQ(read->stages->at("design").approved_at, std::nullopt);
    }
    // The map is built on reading alone. Comparing the raw text shows that the read did not write
    // it back.
    EXPECT_EQ(testing::read_text(folder() / "state.json"), before) << c.name;
  }
}

TEST_F(StateFileTest, AStoredStageMapIsKept) {
  store(testing::state_value("task-a", "design", {{"stages", {{"scope", {{"status", "skipped"}}}}}}));
  auto read = read_state_json(folder());
  ASSERT_TRUE(read);
  // The stored map names one stage and stays at one. A map that exists is taken as it is and not
  // filled up with the other stages.
  ASSERT_EQ(read->stages->size(), 1u);
  EXPECT_EQ(read->stages->at("scope").status, StageStatus::skipped);
}

TEST_F(StateFileTest, ReadErrorsNameTheStep) {
  EXPECT_TRUE(read_state_json(folder()).error().starts_with("Failed to read state.json: "));
  // This is valid JSON but not a complete state, so the parse step also covers missing fields.
  testing::write_text(folder() / "state.json", "{\"id\": \"x\"}");
  EXPECT_TRUE(read_state_json(folder()).error().starts_with("Failed to parse state.json: "));
}

TEST_F(StateFileTest, OwnershipDecidesWhetherAWriteMayReplaceTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_owner;
    std::string stored_status;
    std::optional<std::string_view> local_id;
    bool allowed;
  };
  // A write is refused when four things hold together: the file has an owner, the local id is
  // known, the two differ, and the stored status is active or paused. Each allowed case breaks one
  // of them. For instance, dev-other against dev-me is refused while paused but accepted once
  // completed.
  const std::vector<Case> cases = {
      {"foreign and active", "dev-other", "active", "dev-me", false},
      {"foreign and paused", "dev-other", "paused", "dev-me", false},
      {"foreign and completed", "dev-other", "completed", "dev-me", true},
      {"foreign and cancelled", "dev-other", "cancelled", "dev-me", true},
      {"foreign and archived", "dev-other", "archived", "dev-me", true},
      {"own task", "dev-me", "active", "dev-me", true},
      {"no local id", "dev-other", "active", std::nullopt, true},
      {"no stored owner", std::nullopt, "active", "dev-me", true},
  };
  for (const auto& c : cases) {
    nlohmann::json stored = testing::state_value("task-a", "scope", {{"status", c.stored_status}});
    if (c.stored_owner) stored["ownerDeviceId"] = *c.stored_owner;
    store(stored);
    const std::string before = testing::read_text(folder() / "state.json");
    // Made from the same JSON that was stored, so the owner and status match the file. The changed
    // updated_at is the one sign of whether the write went through.
    records::StateJson next = *records::deserialize_state_json(codec::to_compact_json(stored));
    next.updated_at = "2026-02-02T00:00:00Z";
    auto written = write_state_json_as(folder(), next, c.local_id);
    if (c.allowed) {
      EXPECT_TRUE(written) << c.name << ": " << written.error();
      EXPECT_EQ(read_state_json(folder())->updated_at, "2026-02-02T00:00:00Z") << c.name;
    } else {
      EXPECT_EQ(written.error(), "This task is currently active in another desktop") << c.name;
      // A refusal must leave the file byte for byte as it was, not just return an error.
      EXPECT_EQ(testing::read_text(folder() / "state.json"), before) << c.name;
    }
  }
}

TEST_F(StateFileTest, MissingOrCorruptFilesAreReplacedWithAValidOne) {
  records::StateJson state =
      *records::deserialize_state_json(codec::to_compact_json(testing::state_value("task-a", "scope")));
  // The folder exists but holds no state.json, so there is no stored owner to compare and the
  // write goes ahead. The same is true of the unreadable file below.
  fs::create_directories(folder());
  ASSERT_TRUE(write_state_json_as(folder(), state, "dev-me"));
  EXPECT_EQ(read_state_json(folder())->id, "task-a");
  testing::write_text(folder() / "state.json", "{ not json");
  ASSERT_TRUE(write_state_json_as(folder(), state, "dev-me"));
  EXPECT_EQ(testing::read_text(folder() / "state.json"), records::serialize_state_json(state));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(StateFileTest, AFailedWriteLeavesTheFolderAsItWas) {
  // A non-empty folder where state.json should be: the rename onto it fails.
  testing::write_text(folder() / "state.json" / "keep", "kept");
  records::StateJson state =
      *records::deserialize_state_json(codec::to_compact_json(testing::state_value("task-a", "scope")));
  auto written = write_state_json_as(folder(), state, "dev-me");
  ASSERT_FALSE(written);
  // The error names the rename, which is the last step. The temporary file had therefore been
  // written by then, and the check below shows that it was removed again.
  EXPECT_TRUE(written.error().starts_with("Failed to rename state.json into place: ")) << written.error();
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(testing::read_text(folder() / "state.json" / "keep"), "kept");
}

TEST_F(StateFileTest, UpdateStateJsonLosesNoConcurrentChange) {
  store(testing::state_value("task-a", "scope"));
  constexpr int kThreads = 4;
  constexpr int kEach = 8;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The writer number is captured by value because the loop variable changes while the threads
    // run. Everything else may be a reference, since the threads are joined before the test ends.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Reading, changing and writing have to happen under one lock. Otherwise two threads could
        // start from the same event list, and the later write would drop the other's event.
        auto updated = update_state_json(folder(), [&](records::StateJson& state) -> Result<void> {
          state.events.push_back(event("tick", {{"writer", t}, {"n", i}}));
          return {};
        });
        ASSERT_TRUE(updated) << updated.error();
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Four writers with eight events each make 32. A lost update would show up as a smaller number.
  EXPECT_EQ(read_state_json(folder())->events.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(StateFileTest, AFailedChangeWritesNothing) {
  store(testing::state_value("task-a", "scope"));
  const std::string before = testing::read_text(folder() / "state.json");
  auto updated = update_state_json(folder(), [](records::StateJson& state) -> Result<void> {
    // The state is changed before the failure, so the test shows that a half-made change is thrown
    // away and not stored.
    state.stage = "design";
    return fail("Unknown stage: nope");
  });
  EXPECT_EQ(updated.error(), "Unknown stage: nope");
  EXPECT_EQ(testing::read_text(folder() / "state.json"), before);
}

TEST_F(StateFileTest, AChangeThatDeclinesLeavesTheFileAlone) {
  store(testing::state_value("task-a", "scope"));
  const std::string before = testing::read_text(folder() / "state.json");
  // The bool has a meaning apart from success: false says "nothing to store" and is no error, and
  // the caller gets that answer back. As the state was changed here, the file shows that the
  // answer decides and not a comparison.
  auto declined = update_state_json_if(folder(), [](records::StateJson& state) -> Result<bool> {
    state.stage = "design";
    return false;
  });
  ASSERT_TRUE(declined) << declined.error();
  EXPECT_FALSE(*declined);
  EXPECT_EQ(testing::read_text(folder() / "state.json"), before);

  auto taken = update_state_json_if(folder(), [](records::StateJson& state) -> Result<bool> {
    state.stage = "design";
    return true;
  });
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ(read_state_json(folder())->stage, "design");
}

// Two korvane processes updating one task: the per-task lock holds across them,
// so every update stays and every read in between parses.
TEST_F(StateFileTest, TwoProcessesKeepEveryUpdate) {
  // Set before the writers start, so that the lock files land in the test's own folder, where the
  // last check looks for them.
  const support::ScopedEnv home("HOME", project_.path().string());  // the per-user lock folder
  store(testing::state_value("task-a", "scope"));
  constexpr int kEach = 150;
  const fs::path start = project_.path() / "start";
  // Each thread fills its own slot, and the slots are read after the joins, so they need no lock.
  // An empty slot would mean that its thread stored no result.
  std::optional<Result<platform::ProcessResult>> results[2];
  std::thread writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = std::thread([&, w] {
      results[w] = platform::run_process(
          {.program = support::build_bin_dir() + "/task_file_writer",
           .args = {"state", folder().string(), std::to_string(kEach), "w" + std::to_string(w), start.string()},
           .time_limit = std::chrono::milliseconds(120000)});
    });
  }
  // Both writers were given this path, and the file appears once both threads have been launched.
  testing::write_text(start, "go");
  std::atomic<bool> done{false};
  // Plain integers are enough: the reader thread alone changes them, and they are read after it
  // has been joined. The flag is atomic because two threads use it at the same time.
  int unreadable = 0, reads = 0;
  std::thread reader([&] {
    while (!done) {
      ++reads;
      if (!read_state_json(folder())) ++unreadable;
    }
  });
  // The order matters. The reader keeps going until both writers have ended, so it covers the
  // whole time of writing, and it would not stop without the flag. The assertions come after all
  // joins, because leaving the test with a thread still joinable would end the program.
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result && result->has_value());
    EXPECT_TRUE((*result)->success()) << (*result)->err;
  }
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
  const auto state = read_state_json(folder());
  ASSERT_TRUE(state) << state.error();
  std::set<std::pair<std::string, int>> kept;
  // An event without these fields becomes the pair of an empty name and -1. Several such events
  // would fall together and make the set too small.
  for (const auto& e : state->events) kept.emplace(e.value("by", ""), e.value("n", -1));
  // Two writers with 150 updates each make 300. The set shows that none is missing, and the length
  // of the list below shows that none was stored twice.
  EXPECT_EQ(kept.size(), 2u * kEach);
  EXPECT_EQ(state->events.size(), 2u * kEach);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(fs::is_empty(project_.path() / ".korvane" / "locks"));  // lock files go with their holders
}

}  // namespace
}  // namespace korvane::task_store
