// The headless shell as the test transport runs the back end with it: the
// main thread is a loop that waits for queued tasks (no window, no display),
// and every event the back end emits goes to the pages' event streams.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/headless/headless_shell.h"
#include "test_bridge/event_hub.h"

namespace korvane::test_bridge {

class TestBridgeShell : public platform::HeadlessShell {
 public:
  TestBridgeShell(std::shared_ptr<void> state, std::shared_ptr<EventHub> events);

  Result<void> run_on_main_thread(std::function<void()> task) override;
  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override;

  // Runs queued tasks as they come until stop_loop; on the thread that made the shell.
  void run_loop();
  void stop_loop();

 private:
  std::shared_ptr<EventHub> events_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool queued_ = false;
  bool stopping_ = false;
};

}  // namespace korvane::test_bridge
