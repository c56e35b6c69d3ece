// Test aid: poisons a lock the only way the program can, by letting an
// exception escape a holder.
#pragma once

#include <stdexcept>

namespace korvane::testing {

// Works on PoisonableMutex, Guarded<T> and the maps built on them.
template <typename Lockable>
void poison_lock(Lockable& lock) {
  try {
    auto held = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {}
}

}  // namespace korvane::testing
