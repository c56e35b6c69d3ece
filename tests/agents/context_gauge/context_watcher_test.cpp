// The context folder's watcher with the real gauge behind it: the scan at
// start, a report written by the real korvane-statusline reaching the front
// end, and the batching that collapses bursts yet flushes a steady stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "agents/sessions/context_session.h"
#include "platform/process.h"
#include "gauge_fixture.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/reading_marks.h"
#include "agents/watcher/project_watcher.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using context_gauge::IngestOutcome;

// Polls until `done` holds or a generous limit passes; the caller checks `done` again.
template <class Done>
void wait_until(Done done, std::chrono::seconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

class ContextWatcher : public context_gauge::GaugeFixture {
 protected:
  std::vector<nlohmann::json> readings() const {
    std::vector<nlohmann::json> found;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == "context:reading") found.push_back(nlohmann::json::parse(emit.payload_json));
    }
    return found;
  }
};

TEST_F(ContextWatcher, ScansAtStartThenIngestsWhatTheStatusLineHelperWrites) {
  agent_sessions::register_context_session(*state_, "left-over", "stage", "task-a", "review", "");
  agent_sessions::register_context_session(*state_, "sess-7", "build", "build-3", "build", "");
  std::ofstream(folder_ / "left-over.json") << R"({"session_id":"left-over"})";
  std::ofstream(folder_ / "gone.json") << R"({"session_id":"gone"})";
  fs::last_write_time(folder_ / "gone.json", fs::file_time_type::clock::now() - 48h);

  auto watcher = start_context_watcher(shell_, folder_, {});
  ASSERT_TRUE(watcher) << watcher.error();
  // The scan ran before the start returned.
  ASSERT_EQ(readings().size(), 1u);
  EXPECT_EQ(readings()[0]["ownerId"], "task-a");
  EXPECT_FALSE(fs::exists(folder_ / "gone.json"));

  platform::ProcessCommand helper{.program = support::build_bin_dir() + "/korvane-statusline"};
  helper.env_set = {{"KORVANE_CONTEXT_DIR", folder_.string()}};
  helper.stdin_bytes =
      R"({"session_id":"sess-7","cwd":"/w","context_window":{"total_input_tokens":300,"total_output_tokens":20}})";
  auto ran = platform::run_process(helper);
  ASSERT_TRUE(ran && ran->success());

  wait_until([&] { return readings().size() >= 2; });
  auto all = readings();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["claudeSessionUuid"], "sess-7");
  EXPECT_EQ(all[1]["ownerKind"], "build");
  EXPECT_EQ(all[1]["usedTokens"], 320);
  EXPECT_EQ(state_->context_readings.lock()->count("sess-7"), 1u);
  (*watcher)->stop();
}

TEST_F(ContextWatcher, TenQuickWritesGiveOneRead) {
  std::atomic<int> reads = 0;
  support::ReadingMarks marks(folder_);
  WatchServices services;
  services.ingest_context_reading = [&](const platform::AppHandlePtr&, const fs::path& file) {
    if (!marks.read(file) && file.filename() == "busy.json") ++reads;
    return IngestOutcome::stored;
  };
  auto watcher = start_context_watcher(shell_, folder_, services);
  ASSERT_TRUE(watcher) << watcher.error();
  for (int i = 0; i < 10; ++i) std::ofstream(folder_ / "busy.json") << "{\"n\":" << i << "}";
  wait_until([&] { return reads > 0; });
  // A second read, had the burst been split, comes before the marks are read.
  ASSERT_TRUE(marks.settle());
  EXPECT_EQ(reads.load(), 1);
  (*watcher)->stop();
}

TEST_F(ContextWatcher, ASteadyStreamOfNoticesStillFlushes) {
  auto channel = std::make_shared<platform::ChangeChannel>();
  std::atomic<int> reads = 0;
  WatchServices services;
  services.ingest_context_reading = [&](const platform::AppHandlePtr&, const fs::path&) {
    ++reads;
    return IngestOutcome::stored;
  };
  std::thread thread(run_context_thread, channel, shell_, services);
  // Notices closer together than the quiet period, for as long as it takes.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int sent = 0;
  while (reads == 0 && std::chrono::steady_clock::now() < deadline) {
    channel->send({platform::ChangeKind::modify, {folder_ / ("s" + std::to_string(sent++ % 50) + ".json")}, false});
    std::this_thread::sleep_for(20ms);
  }
  const bool flushed_while_busy = reads > 0;
  channel->close();
  thread.join();
  EXPECT_TRUE(flushed_while_busy) << "no read after " << sent << " notices";
}

}  // namespace
}  // namespace korvane::watcher
