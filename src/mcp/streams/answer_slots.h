// AnswerSlots: the room a session has for answers it still owes. A POST takes
// a slot before its 202, the slot travels with the answer into the session's
// queue, and it is free again once the stream has taken the answer out (or the
// method, a notification's, has ended). So a client that posts without reading
// its stream holds at most the capacity's answers, however much it posts.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/asio.h"

namespace korvane::mcp {

class AnswerSlots : public std::enable_shared_from_this<AnswerSlots> {
 public:
  explicit AnswerSlots(std::size_t capacity) : capacity_(capacity) {}
  static std::shared_ptr<AnswerSlots> create(std::size_t capacity) { return std::make_shared<AnswerSlots>(capacity); }

  class Slot {
   public:
    Slot() = default;
    explicit Slot(std::shared_ptr<AnswerSlots> owner) : owner_(std::move(owner)) {}
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&& other) noexcept;
    ~Slot() { give_back(); }

   private:
    void give_back();
    std::shared_ptr<AnswerSlots> owner_;
  };

  // A slot, waiting for one first-come first-served up to `patience`; none
  // when the time ran out or the slots are closed.
  boost::asio::awaitable<std::optional<Slot>> take(std::chrono::milliseconds patience);

  // Fails every waiting and later take at once; slots held go back as usual.
  void close();
  bool closed() const;
  std::size_t taken() const;

 private:
  struct Waiter {
    explicit Waiter(boost::asio::any_io_executor executor) : timer(std::move(executor)) {}
    boost::asio::steady_timer timer;
    bool granted = false;  // under the mutex
  };

  void give_back();
  static void wake(const std::shared_ptr<Waiter>& waiter);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::size_t taken_ = 0;
  bool closed_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace korvane::mcp
