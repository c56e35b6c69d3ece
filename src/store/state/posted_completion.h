// Bridges a waiting Asio operation to the thread that later finishes it: the
// handler is kept with its executor's work counted, and its result is posted
// to that executor, never run inside the call that produced it.
#pragma once

#include <functional>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace korvane {

template <typename Value, typename Handler>
std::move_only_function<void(Value)> post_to_handler_executor(Handler&& handler) {
  auto work = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                  boost::asio::execution::outstanding_work.tracked);
  return [handler = std::forward<Handler>(handler), work = std::move(work)](Value value) mutable {
    boost::asio::post(work, [handler = std::move(handler), value = std::move(value)]() mutable {
      std::move(handler)(std::move(value));
    });
  };
}

}  // namespace korvane
