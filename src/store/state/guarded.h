// Guarded<T>: a value that is reached only while its own poisonable lock is
// held, so each member of the application state has a lock of its own.
#pragma once

#include <string_view>
#include <utility>

#include "base/result.h"
#include "store/state/poisonable_mutex.h"

namespace korvane {

template <typename T>
class Guarded {
 public:
  // Access to the value for as long as the guard lives.
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    bool poisoned() const { return held_.poisoned(); }
    bool owns_lock() const { return held_.owns_lock(); }
    void unlock() { held_.unlock(); }

   private:
    friend class Guarded;
    Guard(PoisonableMutex::Guard held, T& value) : held_(std::move(held)), value_(&value) {}

    PoisonableMutex::Guard held_;
    T* value_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Blocks until free; the guard says whether a former holder failed.
  Guard lock() { return Guard(mutex_.lock(), value_); }

  // The guard, or (lock released again) `message` followed by the poisoning text.
  Result<Guard> lock_or_fail(std::string_view message) {
    Guard held = lock();
    if (held.poisoned()) return fail(poisoned_lock_error(message));
    return held;
  }

  bool is_poisoned() const { return mutex_.is_poisoned(); }

 private:
  PoisonableMutex mutex_;
  T value_;
};

}  // namespace korvane
