// BoundedChannel<T>: a queue of at most `capacity` values between any number of
// senders and one receiver. A sender that finds it full waits for room; closing
// it (the receiver's side going away) drops what is queued and fails every
// sender, waiting or later, at once. Completions are posted to the waiter's
// executor, never run inside the call that produced them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>

#include "store/state/posted_completion.h"

namespace korvane {

template <typename T>
class BoundedChannel : public std::enable_shared_from_this<BoundedChannel<T>> {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}
  static std::shared_ptr<BoundedChannel> create(std::size_t capacity) {
    return std::make_shared<BoundedChannel>(capacity);
  }

  // Completes with true once `value` is queued (or taken), false when the
  // channel is closed; the value is dropped then. Signature void(bool).
  template <typename CompletionToken>
  auto async_send(T value, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(bool)>(
        [self = this->shared_from_this()](auto handler, T value) {
          self->send(std::move(value), post_to_handler_executor<bool>(std::move(handler)));
        },
        token, std::move(value));
  }

  // The same without waiting and without a completion to post: true once `value`
  // is queued (or handed to the waiting receiver); false, the value dropped, when
  // the channel is closed or full. For a sender that knows there is room.
  bool try_send(T value) {
    std::unique_lock held(mutex_);
    if (closed_ || (!receiver_ && items_.size() >= capacity_)) return false;
    hand_over(std::move(value), held);
    return true;
  }

  // Completes with the oldest value, or nothing once the channel is closed.
  // One receive at a time. Signature void(std::optional<T>).
  template <typename CompletionToken>
  auto async_receive(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(std::optional<T>)>(
        [self = this->shared_from_this()](auto handler) {
          self->receive(post_to_handler_executor<std::optional<T>>(std::move(handler)));
        },
        token);
  }

  void close() {
    std::deque<Waiting> senders;
    Receive receiver;
    {
      std::lock_guard held(mutex_);
      if (closed_) return;
      closed_ = true;
      items_.clear();
      senders.swap(waiting_);
      receiver = std::exchange(receiver_, nullptr);
    }
    for (auto& sender : senders) sender.done(false);
    if (receiver) receiver(std::nullopt);
  }

  bool closed() const {
    std::lock_guard held(mutex_);
    return closed_;
  }
  // Values queued and not yet taken (waiting senders not counted).
  std::size_t size() const {
    std::lock_guard held(mutex_);
    return items_.size();
  }

 private:
  using Done = std::move_only_function<void(bool)>;
  using Receive = std::move_only_function<void(std::optional<T>)>;
  struct Waiting {
    T value;
    Done done;
  };

  void send(T value, Done done) {
    std::unique_lock held(mutex_);
    if (closed_) {
      held.unlock();
      done(false);
      return;
    }
    if (receiver_ || items_.size() < capacity_) {
      hand_over(std::move(value), held);
      done(true);
      return;
    }
    waiting_.push_back({std::move(value), std::move(done)});
  }

  // With room or a waiting receiver, under `held`: the value goes to the receiver,
  // else to the queue; the lock is let go before the receiver runs.
  void hand_over(T value, std::unique_lock<std::mutex>& held) {
    if (receiver_) {
      auto receiver = std::exchange(receiver_, nullptr);
      held.unlock();
      receiver(std::move(value));
      return;
    }
    items_.push_back(std::move(value));
    held.unlock();
  }

  void receive(Receive receiver) {
    std::unique_lock held(mutex_);
    if (items_.empty()) {
      if (closed_) {
        held.unlock();
        receiver(std::nullopt);
        return;
      }
      receiver_ = std::move(receiver);
      return;
    }
    T value = std::move(items_.front());
    items_.pop_front();
    Done admitted;
    if (!waiting_.empty()) {
      items_.push_back(std::move(waiting_.front().value));
      admitted = std::move(waiting_.front().done);
      waiting_.pop_front();
    }
    held.unlock();
    if (admitted) admitted(true);
    receiver(std::move(value));
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::deque<T> items_;
  std::deque<Waiting> waiting_;
  Receive receiver_;
};

}  // namespace korvane
