// A clock that stands still until the test moves it, for the time limits of
// the agent monitors: a limit then strikes after the event the test waited
// for, never because a loaded machine started an agent slowly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace korvane::support {

class ManualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // The function a monitor reads (it shares this clock's state).
  std::function<time_point()> reader() const {
    return [offset = offset_, start = start_] { return start + std::chrono::nanoseconds(offset->load()); };
  }

  void advance(std::chrono::nanoseconds by) { *offset_ += by.count(); }

 private:
  time_point start_ = std::chrono::steady_clock::now();
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace korvane::support
