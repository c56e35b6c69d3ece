// The periodic worker thread.
#include "services/telemetry/background_loop.h"

#include <algorithm>

namespace korvane::telemetry {

BackgroundLoop::~BackgroundLoop() {
  {
    std::lock_guard held(mutex_);
    // Set under the mutex, so run() cannot miss it between its check and its wait.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundLoop::ensure_thread() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void BackgroundLoop::start_period(std::chrono::milliseconds period, bool first_at_once) {
  {
    std::lock_guard held(mutex_);
    // next_tick_ is never cleared, so a second call changes nothing.
    if (next_tick_) return;
    // A period of zero would spin.
    period_ = std::max(period, std::chrono::milliseconds(1));
    next_tick_ = std::chrono::steady_clock::now() + (first_at_once ? std::chrono::milliseconds(0) : period_);
    ensure_thread();
  }
  wake_.notify_all();
}

void BackgroundLoop::poke() {
  {
    std::lock_guard held(mutex_);
    poked_ = true;
    ensure_thread();
  }
  wake_.notify_all();
}

void BackgroundLoop::run() {
  std::unique_lock held(mutex_);
  for (;;) {
    // Checked before pokes and ticks, so work still pending at shutdown is dropped.
    if (stopping_) return;
    const bool tick_due = next_tick_ && std::chrono::steady_clock::now() >= *next_tick_;
    if (poked_ || tick_due) {
      // A run that starts answers every ask made before it.
      poked_ = false;
      // Counted from the due time, not from now: with a 30 s period and a first run lasting 70 s,
      // the ticks of 30 and 60 follow back to back, then 90.
      if (tick_due) *next_tick_ += period_;
      held.unlock();
      work_();
      held.lock();
      // Checks again before waiting, since a notify sent during the run had no waiter.
      continue;
    }
    if (next_tick_) {
      wake_.wait_until(held, *next_tick_);
    } else {
      wake_.wait(held);
    }
  }
}

}  // namespace korvane::telemetry
