// A value that is set at most once and read from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace korvane {

template <typename T>
class SetOnceCell {
 public:
  // Stores `value` unless a value is stored already; true when it was stored.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }

  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace korvane
