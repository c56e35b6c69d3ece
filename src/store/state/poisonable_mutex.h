// A blocking lock that remembers when one of its holders failed: an exception
// that leaves the holder's scope while the lock is held marks the lock
// poisoned for the rest of the process, and later holders are told so.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane {

// The text every report of a poisoned lock quotes after its own message.
inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonableMutex {
 public:
  // Holds the lock until destroyed or unlocked. A guard taken on a poisoned
  // lock still holds it, so a caller can release it before reporting.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    // True when the lock was already poisoned as this guard took it.
    bool poisoned() const { return poisoned_; }
    bool owns_lock() const { return mutex_ != nullptr; }
    // Releases early; nothing happens when already released.
    void unlock();

   private:
    friend class PoisonableMutex;
    Guard(PoisonableMutex& mutex, bool poisoned);

    PoisonableMutex* mutex_;
    int exceptions_at_lock_;
    bool poisoned_;
  };

  PoisonableMutex() = default;
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Blocks until the lock is free; the guard tells whether it is poisoned.
  Guard lock();
  // Takes the lock, or releases it again and fails with `message` followed by
  // the poisoning text when a holder has failed.
  Result<Guard> lock_or_fail(std::string_view message);

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// `message` followed directly by the poisoning text.
std::string poisoned_lock_error(std::string_view message);

}  // namespace korvane
