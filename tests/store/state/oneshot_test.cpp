// One-shot channels: a value or a close reaches the waiter, a send to a gone
// receiver hands the value back, and waits can be bounded.
#include "store/state/oneshot.h"

#include <memory>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "store/state/oneshot_async.h"

namespace korvane::oneshot {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The wait may begin before or after the send; both orders end with the same value, so the two
// threads need no further ordering. The sender moves into the closure, and the closure is mutable
// because send() is called on an rvalue and so needs a second move.
TEST(Oneshot, ValueSentFromAnotherThreadWakesTheWaiter) {
  auto [sender, receiver] = channel<std::string>();
  std::thread answering([s = std::move(sender)]() mutable { ASSERT_TRUE(std::move(s).send("approved").has_value()); });
  auto got = receiver.wait();
  answering.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "approved");
  // The one value is gone once taken.
  EXPECT_EQ(receiver.wait().error(), RecvError::closed);
}

TEST(Oneshot, SenderDestroyedUnsentClosesTheChannel) {
  auto [sender, receiver] = channel<int>();
  // The sender moves into a local that dies when the thread's function ends, so the close comes
  // from the other thread and may find wait() already blocked.
  std::thread dropping([s = std::move(sender)]() mutable { auto gone = std::move(s); });
  auto got = receiver.wait();
  dropping.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), RecvError::closed);
}

TEST(Oneshot, SendToGoneReceiverGivesTheValueBack) {
  auto [sender, receiver] = channel<std::unique_ptr<int>>();
  { auto gone = std::move(receiver); }
  // The receiver died in the block above, so nobody can take the value. A unique_ptr cannot be
  // copied, so finding 7 in the error shows that the very same object came back.
  auto sent = std::move(sender).send(std::make_unique<int>(7));
  ASSERT_FALSE(sent.has_value());
  ASSERT_NE(sent.error(), nullptr);
  EXPECT_EQ(*sent.error(), 7);
}

TEST(Oneshot, BoundedWait) {
  auto [sender, receiver] = channel<int>();
  // The sender is still alive here, which is why the answer is timed_out and not closed.
  EXPECT_EQ(receiver.wait_for(1ms).error(), RecvError::timed_out);
  // A value sent after a timed-out wait is still delivered.
  ASSERT_TRUE(std::move(sender).send(3).has_value());
  // A limit of zero is enough because the value already sits in the channel.
  EXPECT_EQ(receiver.wait_for(0ms).value(), 3);
}

TEST(Oneshot, OnReadyRunsAtOnceWhenAlreadyAnswered) {
  auto [sender, receiver] = channel<int>();
  ASSERT_TRUE(std::move(sender).send(5).has_value());
  std::optional<RecvResult<int>> seen;
  // No event loop runs in this test and nothing waits after this call, so the check below passes
  // only if the callback ran inside on_ready().
  receiver.on_ready([&](RecvResult<int> r) { seen = std::move(r); });
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->value(), 5);
}

TEST(Oneshot, AsyncReceiveSuspendsUntilAnswered) {
  asio::io_context io;
  auto [sender, receiver] = channel<std::string>();
  // Needs no lock: the coroutine and the posted handler both run inside io.run() on the test's
  // thread.
  std::vector<std::string> trace;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto got = co_await async_receive(receiver, asio::use_awaitable);
        trace.push_back("got " + got.value());
      },
      asio::detached);
  asio::post(io, [&, s = std::move(sender)]() mutable {
    trace.push_back("answering");
    ASSERT_TRUE(std::move(s).send("yes").has_value());
  });
  io.run();
  // The send comes after the "answering" entry in the same handler, so "got yes" cannot come
  // first.
  EXPECT_EQ(trace, (std::vector<std::string>{"answering", "got yes"}));
}

TEST(Oneshot, AsyncReceiveSeesTheCloseFromAnotherThread) {
  asio::io_context io;
  auto [sender, receiver] = channel<int>();
  std::optional<RecvResult<int>> seen;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { seen = co_await async_receive(receiver, asio::use_awaitable); },
      asio::detached);
  io.poll();  // the coroutine is now parked; its pending wait keeps run() going
  std::thread dropping([s = std::move(sender)]() mutable { auto gone = std::move(s); });
  io.run();
  dropping.join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error(), RecvError::closed);
}

TEST(Oneshot, TimerBoundsAnAsyncWaitThroughCancelWait) {
  asio::io_context io;
  auto [sender, receiver] = channel<int>();
  std::optional<RecvResult<int>> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer limit(io, 1ms);
        // A cancelled timer also calls its handler, but with an error code; only a real expiry may
        // end the receive.
        limit.async_wait([&](boost::system::error_code ec) {
          if (!ec) receiver.cancel_wait();
        });
        seen = co_await async_receive(receiver, asio::use_awaitable);
        // Matters when the receive finishes first: the pending timer would otherwise keep run()
        // busy until the limit. Here it has already fired and there is nothing left to cancel.
        limit.cancel();
      },
      asio::detached);
  io.run();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error(), RecvError::cancelled);
  // The sender still sees a live receiver: the waiter gave up, not the channel.
  EXPECT_TRUE(std::move(sender).send(1).has_value());
}

}  // namespace
}  // namespace korvane::oneshot
