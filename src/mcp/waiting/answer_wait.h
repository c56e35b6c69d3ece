// Waiting for the builder's answer on the runtime without holding a thread:
// the pending request's receiver, an optional time limit and the caller going
// away race, and whichever comes first ends the wait exactly once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "store/state/abandon_signal.h"
#include "base/asio.h"
#include "store/state/async_runtime.h"
#include "store/state/oneshot_async.h"

namespace korvane::mcp {

enum class WaitEnd {
  answered,   // the answer is in `answer`
  closed,     // the sending side went away unsent
  timed_out,  // the time limit passed first
  abandoned,  // the caller's stream ended first
};

template <typename T>
struct WaitOutcome {
  WaitEnd end = WaitEnd::closed;
  std::optional<T> answer;
};

namespace detail {

// Every step runs on one strand, so the timer and the flag need no lock. The
// receiver is dropped at the end: a later answer then finds nobody waiting.
template <typename T>
class AnswerWait : public std::enable_shared_from_this<AnswerWait<T>> {
 public:
  using Finish = std::move_only_function<void(WaitOutcome<T>)>;
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

  AnswerWait(AsyncRuntime& runtime, oneshot::Receiver<T> receiver, std::shared_ptr<AbandonSignal> abandoned,
             Finish finish)
      : strand_(boost::asio::make_strand(runtime.io())),
        receiver_(std::move(receiver)),
        abandoned_(std::move(abandoned)),
        finish_(std::move(finish)) {}

  void start(std::optional<std::chrono::milliseconds> limit) {
    boost::asio::post(strand_, [self = this->shared_from_this(), limit] { self->arm(limit); });
  }

 private:
  void arm(std::optional<std::chrono::milliseconds> limit) {
    auto self = this->shared_from_this();
    oneshot::async_receive(*receiver_, boost::asio::bind_executor(strand_, [self](oneshot::RecvResult<T> got) {
      self->received(std::move(got));
    }));
    if (limit) {
      timer_.emplace(strand_);
      timer_->expires_after(*limit);
      timer_->async_wait([self](const boost::system::error_code& error) {
        if (!error) self->end(WaitOutcome<T>{WaitEnd::timed_out, {}});
      });
    }
    if (abandoned_) {
      // Held weakly: the wait holds the signal, so a strong hold here would keep
      // both for good once the wait is dropped without its end, as when its
      // runtime stops before a posted end has run.
      abandon_id_ = abandoned_->on_abandon([weak = this->weak_from_this()] {
        if (auto self = weak.lock())
          boost::asio::post(self->strand_, [self] { self->end(WaitOutcome<T>{WaitEnd::abandoned, {}}); });
      });
    }
  }

  void received(oneshot::RecvResult<T> got) {
    if (got) return end(WaitOutcome<T>{WaitEnd::answered, std::move(*got)});
    // A cancelled receive is our own doing after the end; nothing to report.
    if (got.error() == oneshot::RecvError::closed) end(WaitOutcome<T>{WaitEnd::closed, {}});
  }

  void end(WaitOutcome<T> outcome) {
    if (done_) return;
    done_ = true;
    if (timer_) timer_->cancel();
    if (abandoned_ && abandon_id_ != 0) abandoned_->withdraw(abandon_id_);
    receiver_.reset();
    auto finish = std::move(finish_);
    finish(std::move(outcome));
  }

  Strand strand_;
  std::optional<oneshot::Receiver<T>> receiver_;
  std::optional<boost::asio::steady_timer> timer_;
  std::shared_ptr<AbandonSignal> abandoned_;
  std::uint64_t abandon_id_ = 0;
  Finish finish_;
  bool done_ = false;
};

}  // namespace detail

// Calls `finish` once, on a runtime thread, with how the wait ended. No limit
// waits as long as it takes. The runtime must outlive the pending request.
template <typename T>
void wait_for_answer(AsyncRuntime& runtime, oneshot::Receiver<T> receiver,
                     std::optional<std::chrono::milliseconds> limit, std::shared_ptr<AbandonSignal> abandoned,
                     std::move_only_function<void(WaitOutcome<T>)> finish) {
  auto wait =
      std::make_shared<detail::AnswerWait<T>>(runtime, std::move(receiver), std::move(abandoned), std::move(finish));
  wait->start(limit);
}

}  // namespace korvane::mcp
