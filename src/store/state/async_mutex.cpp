// Hand-over of AsyncMutex: a release passes the lock straight to the oldest
// waiter, so it never appears free while someone is queued.
#include "store/state/async_mutex.h"

#include <future>
#include <utility>

namespace korvane {

void AsyncMutex::Guard::unlock() {
  if (auto owner = std::move(owner_)) owner->release();
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard held(mutex_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(shared_from_this());
}

AsyncMutex::Guard AsyncMutex::lock() {
  // Shared with the waiter: the releasing thread may still be inside
  // set_value when this thread wakes and returns.
  auto granted = std::make_shared<std::promise<Guard>>();
  auto arrival = granted->get_future();
  enqueue([granted](Guard guard) { granted->set_value(std::move(guard)); });
  return arrival.get();
}

void AsyncMutex::enqueue(Waiter waiter) {
  {
    std::lock_guard held(mutex_);
    if (locked_) {
      waiters_.push_back(std::move(waiter));
      return;
    }
    locked_ = true;
  }
  waiter(Guard(shared_from_this()));
}

void AsyncMutex::release() {
  Waiter next;
  {
    std::lock_guard held(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next(Guard(shared_from_this()));
}

}  // namespace korvane
