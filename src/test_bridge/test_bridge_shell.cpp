// The test transport's main loop and event delivery.
#include "test_bridge/test_bridge_shell.h"

#include "platform/gtk/bridge_protocol.h"

namespace korvane::test_bridge {

// Drives the main loop with two flags under wake_mutex_: run_on_main_thread sets queued_,
// stop_loop sets stopping_, and run_loop sleeps until either is set.
TestBridgeShell::TestBridgeShell(std::shared_ptr<void> state, std::shared_ptr<EventHub> events)
    : HeadlessShell(std::move(state)), events_(std::move(events)) {}

Result<void> TestBridgeShell::run_on_main_thread(std::function<void()> task) {
  // The task goes into the base queue before the flag is set; the other way round, the loop could
  // wake, find nothing and sleep again with the task waiting.
  KORVANE_TRY(HeadlessShell::run_on_main_thread(std::move(task)));
  std::lock_guard held(wake_mutex_);
  queued_ = true;
  wake_.notify_one();
  return {};
}

Result<void> TestBridgeShell::emit_to_all(const std::string& event, const std::string& payload_json) {
  if (!platform::is_valid_event_name(event)) return fail("invalid event name: " + event);
  events_->publish(platform::bridge::event_item(event, payload_json));
  return {};
}

void TestBridgeShell::run_loop() {
  for (;;) {
    {
      std::unique_lock held(wake_mutex_);
      wake_.wait(held, [&] { return queued_ || stopping_; });
      if (stopping_) break;
      // Cleared before run_pending, so a task queued during that pass sets it again and gets
      // another pass.
      queued_ = false;
    }
    run_pending();
  }
  end_loop();
  run_pending();
}

void TestBridgeShell::stop_loop() {
  std::lock_guard held(wake_mutex_);
  stopping_ = true;
  wake_.notify_one();
}

}  // namespace korvane::test_bridge
