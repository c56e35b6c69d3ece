// A clock that stands still until the test moves it, for the time limits of
// the agent monitors: a limit then strikes after the event the test waited
// for, never because a loaded machine started an agent slowly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace korvane::support {

class ManualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  // The function a monitor reads (it shares this clock's state).
  std::function<time_point()> reader() const {
    return [offset = offset_, start = start_] { return start + std::chrono::nanoseconds(offset->load()); };
  }

  void advance(std::chrono::nanoseconds by) { *offset_ += by.count(); }

  // Moves the clock on by `step` between looks at `reached` until it holds, or
  // until `patience` of real time has passed; whether it held. A monitor reads
  // its start on its own thread, on a loaded machine maybe only after a single
  // move: moving on until the outcome shows passes its limit whenever it began.
  bool advance_until(const std::function<bool()>& reached, std::chrono::nanoseconds step,
                     std::chrono::milliseconds patience = std::chrono::minutes(1)) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!reached()) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      advance(step);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  time_point start_ = std::chrono::steady_clock::now();
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace korvane::support
