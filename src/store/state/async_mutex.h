// AsyncMutex: a lock a coroutine can wait for without blocking its thread;
// waiters are served first come, first served. A thread may also take it
// the blocking way. Always owned through std::shared_ptr (a guard keeps its
// lock alive).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/async_result.hpp>

#include "store/state/posted_completion.h"

namespace korvane {

class AsyncMutex : public std::enable_shared_from_this<AsyncMutex> {
 public:
  // Holds the lock until destroyed or unlocked; then the next waiter gets it.
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        owner_ = std::move(other.owner_);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    bool owns_lock() const { return owner_ != nullptr; }
    void unlock();

   private:
    friend class AsyncMutex;
    explicit Guard(std::shared_ptr<AsyncMutex> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<AsyncMutex> owner_;
  };

  static std::shared_ptr<AsyncMutex> create() { return std::make_shared<AsyncMutex>(); }

  // The guard when the lock is free now; nothing otherwise.
  std::optional<Guard> try_lock();
  // Blocks the calling thread until the lock is its own.
  Guard lock();

  // Completes with a Guard (signature void(Guard)) on the handler's executor
  // once the lock is the caller's, e.g. `co_await m->async_lock(use_awaitable)`.
  template <typename CompletionToken>
  auto async_lock(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(Guard)>(
        [self = shared_from_this()](auto handler) {
          self->enqueue(post_to_handler_executor<Guard>(std::move(handler)));
        },
        token);
  }

 private:
  using Waiter = std::move_only_function<void(Guard)>;
  void enqueue(Waiter waiter);
  void release();

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<Waiter> waiters_;
};

}  // namespace korvane
