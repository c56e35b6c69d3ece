// The answer queue between message tasks and a client's stream: bounded, first
// in first out, senders wait for room, and closing it releases every sender.
#include "store/state/bounded_channel.h"

#include "base/asio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace korvane {
namespace {

namespace asio = boost::asio;

// A waiting sender keeps its executor's work counted, so the single-threaded
// cases poll the ready handlers instead of running until no work is left.

TEST(BoundedChannel, ASenderWaitsForRoomUntilTheReceiverTakesOne) {
  asio::io_context io;
  std::vector<bool> sent;
  auto ex = io.get_executor();
  auto queue = BoundedChannel<int>::create(2);
  // The handlers are bound to io's executor, so sent changes only while io is polled. With room
  // for two, 0 and 1 are accepted and 2 has to wait.
  for (int i = 0; i < 3; ++i) queue->async_send(i, asio::bind_executor(ex, [&](bool ok) { sent.push_back(ok); }));
  io.poll();
  // A poll that runs out of work leaves the context stopped, and the next poll would return at
  // once without running anything unless it is restarted.
  io.restart();
  EXPECT_EQ(sent, (std::vector<bool>{true, true})) << "the third waits";
  EXPECT_EQ(queue->size(), 2u);

  std::vector<int> received;
  queue->async_receive(asio::bind_executor(ex, [&](std::optional<int> v) { received.push_back(*v); }));
  io.poll();
  io.restart();
  EXPECT_EQ(received, (std::vector<int>{0}));
  EXPECT_EQ(sent, (std::vector<bool>{true, true, true})) << "taking one let the third in";
  // Still two: 0 left the queue and the waiting 2 moved in behind 1.
  EXPECT_EQ(queue->size(), 2u);
  for (int i = 0; i < 2; ++i)
    queue->async_receive(asio::bind_executor(ex, [&](std::optional<int> v) { received.push_back(*v); }));
  io.poll();
  EXPECT_EQ(received, (std::vector<int>{0, 1, 2}));
}

TEST(BoundedChannel, ClosingDropsWhatIsQueuedAndFailsEverySender) {
  asio::io_context io;
  auto ex = io.get_executor();
  auto queue = BoundedChannel<int>::create(1);
  std::vector<bool> sent;
  // With room for one, 0 is queued while 1 and 2 wait, so the close below meets both kinds of
  // send.
  for (int i = 0; i < 3; ++i) queue->async_send(i, asio::bind_executor(ex, [&](bool ok) { sent.push_back(ok); }));
  io.poll();
  io.restart();
  // The outer optional tells whether the handler ran at all, the inner one what it was given; an
  // empty inner value means the channel is closed.
  std::optional<std::optional<int>> after_close;
  queue->close();
  queue->async_send(9, asio::bind_executor(ex, [&](bool ok) { sent.push_back(ok); }));
  queue->async_receive(asio::bind_executor(ex, [&](std::optional<int> v) { after_close = v; }));
  io.poll();
  // The one true belongs to 0, which was accepted before the close. The waiting 1 and 2 and the
  // late 9 fail.
  EXPECT_EQ(sent, (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(after_close.has_value());
  // The queued 0 is not handed out after the close, although its sender had been told it was
  // accepted.
  EXPECT_FALSE(after_close->has_value());
}

TEST(BoundedChannel, AWaitingReceiverIsEndedByClose) {
  asio::io_context io;
  auto queue = BoundedChannel<int>::create(4);
  std::optional<std::optional<int>> got;
  // This receive is registered while the channel is open and empty, so it is the close that has to
  // complete it.
  queue->async_receive(asio::bind_executor(io.get_executor(), [&](std::optional<int> v) { got = v; }));
  queue->close();
  io.poll();
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
}

TEST(BoundedChannel, ASendThatMustNotWaitTakesRoomOrFails) {
  asio::io_context io;
  auto ex = io.get_executor();
  auto queue = BoundedChannel<int>::create(2);
  std::vector<int> received;
  auto receive = [&] {
    // An ended channel would show up as -1 in received, where dereferencing an empty value would
    // be undefined.
    queue->async_receive(asio::bind_executor(ex, [&](std::optional<int> v) { received.push_back(v.value_or(-1)); }));
  };
  // With a receiver already waiting, 1 goes straight to it and takes no room. That leaves both
  // places for 2 and 3, and 4 is the first to find the queue full.
  receive();
  EXPECT_TRUE(queue->try_send(1)) << "the waiting receiver takes it";
  EXPECT_TRUE(queue->try_send(2));
  EXPECT_TRUE(queue->try_send(3));
  EXPECT_FALSE(queue->try_send(4)) << "full: dropped, not waiting";
  EXPECT_EQ(queue->size(), 2u);
  io.poll();
  io.restart();
  receive();
  receive();
  io.poll();
  io.restart();
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
  queue->close();
  // The queue is empty by now, so this send fails because of the close and not for lack of room.
  EXPECT_FALSE(queue->try_send(5));
}

// Many coroutine senders on several threads against one receiver: nothing is
// lost, and each sender's values arrive in the order it sent them.
TEST(BoundedChannel, ConcurrentSendersLoseNothingAndKeepTheirOrder) {
  constexpr int kSenders = 16;
  // 16 senders with 400 values each push 6400 values through a queue of 8, so senders have to wait
  // for room again and again.
  constexpr int kEach = 400;
  asio::io_context io;
  auto queue = BoundedChannel<std::pair<int, int>>::create(8);
  for (int s = 0; s < kSenders; ++s) {
    asio::co_spawn(
        io,
        [queue, s]() -> asio::awaitable<void> {
          for (int i = 0; i < kEach; ++i) {
            const bool ok = co_await queue->async_send(std::pair{s, i}, asio::use_awaitable);
            if (!ok) co_return;
          }
        },
        asio::detached);
  }
  // These three are touched only by the single receiving coroutine, whose steps never overlap even
  // though four threads run io. The test reads them after joining the threads, so no lock is
  // needed.
  std::map<int, int> next;
  int total = 0;
  bool in_order = true;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (total < kSenders * kEach) {
          auto value = co_await queue->async_receive(asio::use_awaitable);
          if (!value) co_return;
          // A sender's first lookup creates the entry as 0, which is the first value it sends.
          // Once false, in_order stays false.
          in_order = in_order && next[value->first] == value->second;
          next[value->first] = value->second + 1;
          ++total;
        }
      },
      asio::detached);
  std::vector<std::thread> threads;
  // The coroutines are spawned before the threads start, so run() finds work and returns only when
  // none is left. A sender that was never released would keep the joins below from finishing.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] { io.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(total, kSenders * kEach);
  EXPECT_TRUE(in_order);
}

}  // namespace
}  // namespace korvane
