// Waiting on a one-shot Receiver from Asio: `co_await async_receive(rx,
// use_awaitable)` suspends the coroutine instead of blocking a worker thread.
#pragma once

#include <utility>

#include <boost/asio/async_result.hpp>

#include "store/state/oneshot.h"
#include "store/state/posted_completion.h"

namespace korvane::oneshot {

// Completes with RecvResult<T> (signature void(RecvResult<T>)) on the
// handler's executor. `receiver` must outlive the wait; cancel_wait() or
// destroying the receiver ends it with cancelled.
template <typename T, typename CompletionToken>
auto async_receive(Receiver<T>& receiver, CompletionToken&& token) {
  return boost::asio::async_initiate<CompletionToken, void(RecvResult<T>)>(
      [&receiver](auto handler) { receiver.on_ready(post_to_handler_executor<RecvResult<T>>(std::move(handler))); },
      token);
}

}  // namespace korvane::oneshot
