// The monitor threads started under one services value: counted while they
// run, and woken and ended when the value's owner stops them, so no monitor is
// left running once its state, its clocks or the program's statics are gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace korvane::app_services {

class MonitorThreads {
 public:
  // Counts a monitor about to start; false once stopped (it must not start).
  bool enter();
  // The monitor's last step.
  void leave();
  // Sleeps `period`, cut short by a stop; whether the monitor may go on.
  bool sleep(std::chrono::milliseconds period);
  // From now on every monitor ends at its next wait and none starts; waits at
  // most `limit` for those running to end. Whether they all did.
  bool stop_and_join(std::chrono::milliseconds limit);
  std::size_t running() const;
  // The monitors running, and how many waits each that has begun one has
  // begun, by its thread: a count that grew by two since a look means a whole
  // poll came in between, so a test that shows a monitor left something alone
  // waits for that poll.
  struct Waits {
    std::size_t running = 0;
    std::map<std::thread::id, std::uint64_t> begun;
  };
  Waits waits() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  bool stopped_ = false;
  std::map<std::thread::id, std::uint64_t> waits_begun_;
};

}  // namespace korvane::app_services
