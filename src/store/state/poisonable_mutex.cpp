// Poison bookkeeping of PoisonableMutex: a guard released while an exception
// that started after it was taken is in flight marks its lock.
#include "store/state/poisonable_mutex.h"

#include <exception>
#include <utility>

namespace korvane {

PoisonableMutex::Guard::Guard(PoisonableMutex& mutex, bool poisoned)
    : mutex_(&mutex), exceptions_at_lock_(std::uncaught_exceptions()), poisoned_(poisoned) {}

PoisonableMutex::Guard::Guard(Guard&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)),
      exceptions_at_lock_(other.exceptions_at_lock_),
      poisoned_(other.poisoned_) {}

PoisonableMutex::Guard& PoisonableMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = std::exchange(other.mutex_, nullptr);
    exceptions_at_lock_ = other.exceptions_at_lock_;
    poisoned_ = other.poisoned_;
  }
  return *this;
}

PoisonableMutex::Guard::~Guard() { unlock(); }

void PoisonableMutex::Guard::unlock() {
  if (mutex_ == nullptr) return;
  // More exceptions in flight than when the lock was taken: the holder is
  // being unwound, so whatever it guarded may be half-changed.
  if (std::uncaught_exceptions() > exceptions_at_lock_) mutex_->poisoned_.store(true, std::memory_order_release);
  std::exchange(mutex_, nullptr)->mutex_.unlock();
}

PoisonableMutex::Guard PoisonableMutex::lock() {
  mutex_.lock();
  return Guard(*this, is_poisoned());
}

Result<PoisonableMutex::Guard> PoisonableMutex::lock_or_fail(std::string_view message) {
  Guard held = lock();
  if (held.poisoned()) return fail(poisoned_lock_error(message));
  return held;
}

std::string poisoned_lock_error(std::string_view message) {
  std::string text(message);
  text += kPoisonedLockText;
  return text;
}

}  // namespace korvane
