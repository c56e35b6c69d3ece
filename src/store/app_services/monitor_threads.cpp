// Counting, waking and joining the monitor threads of one services value.
#include "store/app_services/monitor_threads.h"

namespace korvane::app_services {

bool MonitorThreads::enter() {
  std::lock_guard held(mutex_);
  if (stopped_) return false;
  ++running_;
  return true;
}

void MonitorThreads::leave() {
  {
    std::lock_guard held(mutex_);
    if (running_ > 0) --running_;
    waits_begun_.erase(std::this_thread::get_id());
  }
  changed_.notify_all();
}

bool MonitorThreads::sleep(std::chrono::milliseconds period) {
  std::unique_lock held(mutex_);
  ++waits_begun_[std::this_thread::get_id()];
  return !changed_.wait_for(held, period, [this] { return stopped_; });
}

bool MonitorThreads::stop_and_join(std::chrono::milliseconds limit) {
  std::unique_lock held(mutex_);
  stopped_ = true;
  changed_.notify_all();
  return changed_.wait_for(held, limit, [this] { return running_ == 0; });
}

std::size_t MonitorThreads::running() const {
  std::lock_guard held(mutex_);
  return running_;
}

MonitorThreads::Waits MonitorThreads::waits() const {
  std::lock_guard held(mutex_);
  return {.running = running_, .begun = waits_begun_};
}

}  // namespace korvane::app_services
