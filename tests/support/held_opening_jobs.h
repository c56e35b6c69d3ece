// Holds every opening job in its wait (commands/project/opening_jobs.h) until
// it is asked to stop, or lets each pass at once, and counts both, so that a
// test can switch projects or quit while the jobs of the last opening wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>

#include "commands/project/opening_jobs.h"

namespace korvane::support {

class HeldOpeningJobs {
 public:
  enum class Hold { until_stopped, not_at_all };

  explicit HeldOpeningJobs(Hold hold = Hold::until_stopped)
      : wait_([held = held_, hold](const std::stop_token& stop, std::chrono::milliseconds) {
          std::unique_lock lock(held->mutex);
          ++held->waiting;
          ++held->calls;
          held->changed.notify_all();
          if (hold == Hold::not_at_all) {
            --held->waiting;
            ++held->passed;
            return true;
          }
          // A safety net for a job nobody stops: it gives up, and the test's counts say so.
          (void)held->changed.wait_for(lock, stop, std::chrono::minutes(1), [] { return false; });
          --held->waiting;
          ++(stop.stop_requested() ? held->stopped : held->passed);
          held->changed.notify_all();
          return false;
        }) {}

  // Waits (a minute at most) until `count` jobs are in their wait at once.
  bool waiting(std::size_t count) {
    std::unique_lock lock(held_->mutex);
    return held_->changed.wait_for(lock, std::chrono::minutes(1), [&] { return held_->waiting >= count; });
  }
  // How many waits have been called, how many ended by a stop, how many passed.
  std::size_t waits() const { return count(&Held::calls); }
  std::size_t stopped() const { return count(&Held::stopped); }
  std::size_t passed() const { return count(&Held::passed); }

 private:
  struct Held {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::size_t waiting = 0;
    std::size_t calls = 0;
    std::size_t stopped = 0;
    std::size_t passed = 0;
  };
  std::size_t count(std::size_t Held::*member) const {
    std::lock_guard lock(held_->mutex);
    return held_.get()->*member;
  }

  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  commands::project::ScopedOpeningJobWait wait_;
};

}  // namespace korvane::support
