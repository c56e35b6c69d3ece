// emit_to_frontend against a real event loop: delivery inside the call on the
// main thread, queued delivery in call order elsewhere, and the two warnings.
#include "platform/frontend_emit/frontend_emit.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/test_loop.h"
#include "base/logging/log_capture.h"

namespace korvane {
namespace {

// Warnings are logged on the loop thread, so the capture is the process pipeline.
logging::LogCapture& process_capture() {
  // The static initializer runs once, so the pipeline is installed a single time for the process
  // and all the tests share one capture.
  static std::shared_ptr<logging::LogCapture> capture = [] {
    auto [pipeline, c] = logging::LogCapture::pipeline();
    EXPECT_TRUE(logging::install_pipeline(pipeline));
    return c;
  }();
  return *capture;
}

class EmitTest : public ::testing::Test {
 protected:
  // The capture may still hold events from an earlier test, so it is emptied before each one.
  EmitTest() : loop_(std::make_shared<TestLoop>()) { process_capture().clear(); }
  // Closing from the test's thread also joins the loop thread, so no task that refers to the
  // fixture is still running when the members go away.
  ~EmitTest() override { loop_->close(); }

  std::vector<logging::CapturedEvent> warnings() { return process_capture().events(); }

  std::shared_ptr<TestLoop> loop_;
  platform::AppHandlePtr app() { return loop_; }
};

TEST_F(EmitTest, OnTheMainThreadTheEventIsDeliveredBeforeTheCallReturns) {
  std::size_t seen = 0;
  loop_->run_and_wait([&] {
    emit_to_frontend(app(), "korvane:stage-advanced", {{"taskId", "t1"}, {"stage", "scope"}});
    // The count is read inside the same task, straight after the emit. A queued delivery could run
    // only after this task, so 1 proves it happened within the call.
    seen = loop_->deliveries().size();
  });
  EXPECT_EQ(seen, 1u);
  auto deliveries = loop_->deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].event, "korvane:stage-advanced");
  // The JSON library keeps object keys sorted, so "stage" comes before "taskId" although the call
  // names them the other way round.
  EXPECT_EQ(deliveries[0].payload_json, R"({"stage":"scope","taskId":"t1"})");
  EXPECT_TRUE(warnings().empty());
}

TEST_F(EmitTest, OffTheMainThreadTheCallReturnsBeforeDelivery) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This task parks the loop thread until the promise is set. The emit queues behind it, so the
  // empty list below does not depend on timing.
  ASSERT_TRUE(loop_->run_on_main_thread([released] { released.wait(); }));

  emit_to_frontend(app(), "mcp:progress", nlohmann::json::array({1, 2.5, nullptr}));
  EXPECT_TRUE(loop_->deliveries().empty());

  release.set_value();
  // wait_idle queues an empty task and waits for it. Tasks run in order, so the emit queued
  // earlier has been delivered by then.
  loop_->wait_idle();
  auto deliveries = loop_->deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].payload_json, "[1,2.5,null]");
}

TEST_F(EmitTest, EachThreadsEventsArriveInCallOrder) {
  constexpr int kPerThread = 200;
  auto emit_series = [this](std::string event) {
    for (int i = 0; i < kPerThread; ++i) emit_to_frontend(app(), event, {{"n", i}});
  };
  std::thread first(emit_series, "mcp:progress");
  std::thread second(emit_series, "memory:consolidated");
  first.join();
  second.join();
  // Both threads are joined first, so all 400 emits are already in the queue ahead of the task
  // this waits for.
  loop_->wait_idle();

  // Deliveries are grouped by event because the two threads may interleave freely; only the order
  // within one thread's series is promised.
  std::map<std::string, std::vector<int>> seen;
  for (const auto& d : loop_->deliveries()) {
    seen[d.event].push_back(nlohmann::json::parse(d.payload_json).at("n").get<int>());
  }
  for (const char* event : {"mcp:progress", "memory:consolidated"}) {
    ASSERT_EQ(seen[event].size(), static_cast<std::size_t>(kPerThread)) << event;
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[event][static_cast<std::size_t>(i)], i) << event;
  }
}

TEST_F(EmitTest, AfterTheLoopHasEndedTheEmitIsLoggedAndDropped) {
  // From now on the loop refuses new tasks, so the emit fails at scheduling and never gets as far
  // as checking the name.
  loop_->close();
  emit_to_frontend(app(), "korvane:task-completed", {{"taskId", "t9"}});

  EXPECT_TRUE(loop_->deliveries().empty());
  auto logged = warnings();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, logging::Level::Warn);
  EXPECT_EQ(logged[0].target, "korvane_lib::frontend_emit");
  EXPECT_EQ(logged[0].message, "[emit] failed to schedule emit");
  EXPECT_EQ(logged[0].field("event"), "korvane:task-completed");
  // This is the text TestLoop returns when it is closed, carried unchanged into the log field.
  EXPECT_EQ(logged[0].field("error"), "the event loop has ended");
}

TEST_F(EmitTest, ARefusedNameIsLoggedOnTheMainThreadAndNothingIsDelivered) {
  for (bool from_main : {false, true}) {
    // Without this the second pass would count the first pass's warning as well and see 2.
    process_capture().clear();
    if (from_main) {
      loop_->run_and_wait([&] { emit_to_frontend(app(), "korvane:stage advanced", {}); });
    } else {
      emit_to_frontend(app(), "korvane:stage advanced", {});
      // The refusal is logged when the queued task runs, so the test has to wait before reading
      // the warnings.
      loop_->wait_idle();
    }
    EXPECT_TRUE(loop_->deliveries().empty());
    auto logged = warnings();
    ASSERT_EQ(logged.size(), 1u) << from_main;
    EXPECT_EQ(logged[0].target, "korvane_lib::frontend_emit");
    EXPECT_EQ(logged[0].message, "[emit] emit failed");
    EXPECT_EQ(logged[0].field("event"), "korvane:stage advanced");
    EXPECT_EQ(logged[0].field("error"), "invalid event name: korvane:stage advanced");
  }
}

TEST_F(EmitTest, AQueuedEmitHoldsNoHandleAndIsDeliveredWhileTheApplicationLives) {
  // The pass that closes the loop has to come second, because a closed TestLoop does not open
  // again.
  for (bool loop_ends_first : {false, true}) {
    const std::size_t delivered_before = loop_->deliveries().size();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the loop thread so that the emit stays queued. In the second pass the same task then
    // closes the loop from within, which drops the emit waiting behind it.
    ASSERT_TRUE(loop_->run_on_main_thread([this, released, loop_ends_first] {
      released.wait();
      if (loop_ends_first) loop_->close();
    }));
    // The temporary handle from app() is gone once this statement ends, so a count above 1 below
    // would have to come from the queued task.
    emit_to_frontend(app(), "korvane:looped-back", {});
    // The queue is the application's own: a task holding the application would
    // keep it, and all it holds, for good once its loop stopped running tasks.
    EXPECT_EQ(loop_.use_count(), 1) << loop_ends_first;
    release.set_value();
    if (loop_ends_first) {
      // This close joins the loop thread, so the blocking task has finished before the deliveries
      // are counted. Whichever of the two closes runs first empties the queue.
      loop_->close();
      EXPECT_EQ(loop_->deliveries().size(), delivered_before) << "dropped unrun with the loop";
    } else {
      loop_->wait_idle();
      EXPECT_EQ(loop_->deliveries().size(), delivered_before + 1);
    }
  }
}

TEST(EventNames, EveryNameTheProgramEmitsIsAccepted) {
  for (const char* name :
       {"mcp:stage-approved", "mcp:validate-mermaid", "mcp:propose-backlog-items", "korvane:cross-stage-tool-rejected",
        "memory:consolidated", "fs:repo-changed", "menu:open-recent", "pty:output", "a/b_c:D-9"}) {
    // Between them these names use letters of both cases, a digit, colon, slash, underscore and
    // hyphen.
    EXPECT_TRUE(platform::is_valid_event_name(name)) << name;
  }
  // The refused cases are an empty name, a space, a dot, a letter outside ASCII, a line break and
  // a quotation mark.
  for (const char* name : {"", "korvane:stage advanced", "mcp.progress", "caf\xC3\xA9", "a\nb", "x\"y"}) {
    EXPECT_FALSE(platform::is_valid_event_name(name)) << ::testing::PrintToString(name);
  }
}

}  // namespace
}  // namespace korvane
