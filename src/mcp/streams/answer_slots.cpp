// A slot given back goes straight to the oldest waiter (the count stays), whose
// timer is cancelled on its own executor; a waiter whose time ran out looks
// under the lock whether a slot reached it meanwhile before it gives up.
#include "mcp/streams/answer_slots.h"

namespace korvane::mcp {

namespace asio = boost::asio;

AnswerSlots::Slot& AnswerSlots::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    give_back();
    owner_ = std::move(other.owner_);
  }
  return *this;
}

void AnswerSlots::Slot::give_back() {
  if (auto owner = std::exchange(owner_, nullptr)) owner->give_back();
}

void AnswerSlots::wake(const std::shared_ptr<Waiter>& waiter) {
  asio::post(waiter->timer.get_executor(), [waiter] { waiter->timer.cancel(); });
}

asio::awaitable<std::optional<AnswerSlots::Slot>> AnswerSlots::take(std::chrono::milliseconds patience) {
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  bool at_once = false;
  bool refused = false;
  {
    std::lock_guard held(mutex_);
    if (closed_) {
      refused = true;
    } else if (taken_ < capacity_ && waiters_.empty()) {
      ++taken_;
      at_once = true;
    } else {
      waiter->timer.expires_after(patience);
      waiters_.push_back(waiter);
    }
  }
  if (refused) co_return std::nullopt;
  if (at_once) co_return Slot(shared_from_this());
  boost::system::error_code ignored;
  co_await waiter->timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  bool granted = false;
  {
    std::lock_guard held(mutex_);
    granted = waiter->granted;
    if (!granted) std::erase(waiters_, waiter);
  }
  if (!granted) co_return std::nullopt;
  co_return Slot(shared_from_this());
}

void AnswerSlots::give_back() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard held(mutex_);
    if (!closed_ && !waiters_.empty()) {
      next = std::move(waiters_.front());
      waiters_.pop_front();
      next->granted = true;
    } else {
      --taken_;
    }
  }
  if (next) wake(next);
}

void AnswerSlots::close() {
  std::deque<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard held(mutex_);
    closed_ = true;
    waiting.swap(waiters_);
  }
  for (const auto& waiter : waiting) wake(waiter);
}

bool AnswerSlots::closed() const {
  std::lock_guard held(mutex_);
  return closed_;
}

std::size_t AnswerSlots::taken() const {
  std::lock_guard held(mutex_);
  return taken_;
}

}  // namespace korvane::mcp
