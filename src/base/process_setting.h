// A value the whole process reads and tests may replace (timings, time
// limits), safe to read and set from any thread.
//
//   ProcessSetting<Limits>& limits() { static ProcessSetting<Limits> setting{Limits{}}; return setting; }
//   limits().get();  limits().set(shorter);
#pragma once

#include <mutex>
#include <utility>

namespace korvane {

template <class Value>
class ProcessSetting {
 public:
  explicit ProcessSetting(Value initial) : value_(std::move(initial)) {}

  Value get() const {
    std::lock_guard held(mutex_);
    return value_;
  }

  void set(Value next) {
    std::lock_guard held(mutex_);
    value_ = std::move(next);
  }

 private:
  mutable std::mutex mutex_;
  Value value_;
};

}  // namespace korvane
