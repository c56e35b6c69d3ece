// A thread of its own that runs one piece of work on a fixed period and
// whenever asked, one run at a time: the analytics flush and the feature-flag
// refresh. Ticks that fall due during a run are not skipped: they follow one
// after another once it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane::telemetry {

class BackgroundLoop {
 public:
  explicit BackgroundLoop(std::function<void()> work) : work_(std::move(work)) {}
  // Waits for a run under way to end; none starts after.
  ~BackgroundLoop();
  BackgroundLoop(const BackgroundLoop&) = delete;
  BackgroundLoop& operator=(const BackgroundLoop&) = delete;

  // Starts the ticks, the first at once or one period from now; once only.
  void start_period(std::chrono::milliseconds period, bool first_at_once);
  // One run as soon as the thread is free; asks made during a run give one more run.
  void poke();

 private:
  void ensure_thread();  // with the mutex held
  void run();

  std::function<void()> work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool poked_ = false;
  std::optional<std::chrono::steady_clock::time_point> next_tick_;
  std::chrono::milliseconds period_{0};
  std::thread thread_;
};

}  // namespace korvane::telemetry
