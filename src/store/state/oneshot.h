// A one-shot channel: at most one value from a Sender to its Receiver. The
// receiver sees the channel closed when the sender is destroyed unsent; a
// send after the receiver is gone fails and hands the value back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvane::oneshot {

enum class RecvError {
  closed,     // the sender went away without sending
  timed_out,  // a bounded wait ran out
  cancelled,  // a pending callback wait was withdrawn
};

template <typename T>
using RecvResult = std::expected<T, RecvError>;

namespace detail {

template <typename T>
struct Slot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<T> value;
  bool sender_done = false;
  bool receiver_alive = true;
  std::move_only_function<void(RecvResult<T>)> callback;

  // Both under `mutex`.
  bool ready() const { return value.has_value() || sender_done; }
  RecvResult<T> take() {
    if (!value) return RecvResult<T>(std::unexpect, RecvError::closed);
    RecvResult<T> out(std::move(*value));
    value.reset();
    return out;
  }
};

}  // namespace detail

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel();

template <typename T>
class Sender {
 public:
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Delivers the value without blocking, or gives it back when the receiver is gone.
  std::expected<void, T> send(T value) && {
    auto slot = std::move(slot_);
    std::unique_lock held(slot->mutex);
    slot->sender_done = true;
    if (!slot->receiver_alive) return std::unexpected<T>(std::move(value));
    if (auto callback = std::exchange(slot->callback, nullptr)) {
      held.unlock();
      callback(RecvResult<T>(std::move(value)));
      return {};
    }
    slot->value.emplace(std::move(value));
    held.unlock();
    slot->arrived.notify_all();
    return {};
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

  void close() {
    auto slot = std::move(slot_);
    if (!slot) return;
    std::unique_lock held(slot->mutex);
    slot->sender_done = true;
    auto callback = std::exchange(slot->callback, nullptr);
    held.unlock();
    slot->arrived.notify_all();
    if (callback) callback(RecvResult<T>(std::unexpect, RecvError::closed));
  }

  std::shared_ptr<detail::Slot<T>> slot_;
};

template <typename T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      drop();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Receiver() { drop(); }

  // Blocks until the value arrives or the channel closes.
  RecvResult<T> wait() {
    std::unique_lock held(slot_->mutex);
    slot_->arrived.wait(held, [this] { return slot_->ready(); });
    return slot_->take();
  }

  // As wait, giving up with timed_out after `timeout`.
  template <typename Rep, typename Period>
  RecvResult<T> wait_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock held(slot_->mutex);
    if (!slot_->arrived.wait_for(held, timeout, [this] { return slot_->ready(); }))
      return RecvResult<T>(std::unexpect, RecvError::timed_out);
    return slot_->take();
  }

  // Calls `callback` once with the outcome: at once when there is one, else
  // on the thread that sends or closes. A callback still pending is replaced
  // (it gets cancelled). The building block of asynchronous waits.
  void on_ready(std::move_only_function<void(RecvResult<T>)> callback) {
    std::unique_lock held(slot_->mutex);
    if (slot_->ready()) {
      auto out = slot_->take();
      held.unlock();
      callback(std::move(out));
      return;
    }
    auto replaced = std::exchange(slot_->callback, std::move(callback));
    held.unlock();
    if (replaced) replaced(RecvResult<T>(std::unexpect, RecvError::cancelled));
  }

  // Ends a pending on_ready wait with cancelled (a timer's way to bound it).
  void cancel_wait() {
    std::unique_lock held(slot_->mutex);
    auto callback = std::exchange(slot_->callback, nullptr);
    held.unlock();
    if (callback) callback(RecvResult<T>(std::unexpect, RecvError::cancelled));
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

  void drop() {
    auto slot = std::move(slot_);
    if (!slot) return;
    std::unique_lock held(slot->mutex);
    slot->receiver_alive = false;
    slot->value.reset();
    auto callback = std::exchange(slot->callback, nullptr);
    held.unlock();
    if (callback) callback(RecvResult<T>(std::unexpect, RecvError::cancelled));
  }

  std::shared_ptr<detail::Slot<T>> slot_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto slot = std::make_shared<detail::Slot<T>>();
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace korvane::oneshot
