// Events from worker threads reach the windows in each thread's call order,
// main-thread events at once, and menu events straight through the shell.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "platform/headless/headless_shell.h"

namespace korvane {
namespace {

TEST(EmitterOrder, EachWorkerThreadsEventsArriveInCallOrder) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  platform::AppHandlePtr app = shell;
  constexpr int kThreads = 4, kEvents = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([app, t] {
      // Each payload carries its thread and its position there, since the order between different
      // threads is left open and cannot be checked.
      for (int i = 0; i < kEvents; ++i) emit_to_frontend(app, "mcp:progress", {{"thread", t}, {"n", i}});
    });
  // All threads are joined first, so the whole queue is filled before the checks and before this
  // thread drains it.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(shell->emits().empty());  // nothing is delivered off the main thread
  shell->run_pending();
  std::vector<int> next(kThreads, 0);
  auto emits = shell->emits();
  ASSERT_EQ(emits.size(), static_cast<std::size_t>(kThreads * kEvents));
  for (const auto& e : emits) {
    auto payload = nlohmann::json::parse(e.payload_json);
    int t = payload["thread"];
    // next[t] is the number expected from thread t: its first event must carry 0, the next 1, up
    // to 199. A swapped pair would fail here.
    EXPECT_EQ(payload["n"].get<int>(), next[t]++);
  }
}

TEST(EmitterOrder, OnTheMainThreadTheEventIsDeliveredWithinTheCall) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  emit_to_frontend(shell, "korvane:stage-advanced", {{"taskId", "t1"}});
  // No run_pending comes before this check, so an event that was merely queued would fail it.
  ASSERT_EQ(shell->emits().size(), 1u);
  EXPECT_EQ(shell->emits()[0].payload_json, R"({"taskId":"t1"})");
}

TEST(EmitterOrder, AfterTheLoopHasEndedNothingIsQueued) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  shell->end_loop();
  // The join matters: without it, the zero below could just mean that the worker had not emitted
  // yet.
  std::thread([app = platform::AppHandlePtr(shell)] { emit_to_frontend(app, "mcp:progress", nullptr); }).join();
  EXPECT_EQ(shell->run_pending(), 0);
  EXPECT_TRUE(shell->emits().empty());
}

}  // namespace
}  // namespace korvane
