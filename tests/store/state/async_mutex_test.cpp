// The task lock: exclusive, handed over in arrival order, and awaited by
// coroutines without blocking the thread they run on.
#include "store/state/async_mutex.h"

#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace korvane {
namespace {

namespace asio = boost::asio;

TEST(AsyncMutex, TryLockIsExclusiveUntilReleased) {
  auto mutex = AsyncMutex::create();
  auto first = mutex->try_lock();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(mutex->try_lock().has_value());
  first->unlock();
  EXPECT_TRUE(mutex->try_lock().has_value());
}

TEST(AsyncMutex, BlockingLockSerialisesThreads) {
  auto mutex = AsyncMutex::create();
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto held = mutex->lock();
        int seen = counter;
        counter = seen + 1;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 2000);
  EXPECT_TRUE(mutex->try_lock().has_value());
}

asio::awaitable<void> hold_across_wait(std::shared_ptr<AsyncMutex> mutex, std::string name,
                                       std::vector<std::string>& trace) {
  auto held = co_await mutex->async_lock(asio::use_awaitable);
  trace.push_back(name + " in");
  asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
  co_await pause.async_wait(asio::use_awaitable);
  trace.push_back(name + " out");
}

TEST(AsyncMutex, HeldAcrossAwaitsAndServedInArrivalOrder) {
  asio::io_context io;
  auto mutex = AsyncMutex::create();
  std::vector<std::string> trace;
  for (const char* name : {"a", "b", "c"}) asio::co_spawn(io, hold_across_wait(mutex, name, trace), asio::detached);
  io.run();
  EXPECT_EQ(trace, (std::vector<std::string>{"a in", "a out", "b in", "b out", "c in", "c out"}));
  EXPECT_TRUE(mutex->try_lock().has_value());
}

TEST(AsyncMutex, WaitingCoroutineDoesNotBlockItsThread) {
  // One thread: while a thread holds the lock, other work on the same
  // io_context still runs, and the waiter resumes once the lock is released.
  asio::io_context io;
  auto mutex = AsyncMutex::create();
  auto outside = mutex->lock();
  std::vector<std::string> trace;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto held = co_await mutex->async_lock(asio::use_awaitable);
        trace.push_back("waiter got lock");
      },
      asio::detached);
  asio::post(io, [&] {
    trace.push_back("other work ran");
    outside.unlock();
  });
  io.run();
  EXPECT_EQ(trace, (std::vector<std::string>{"other work ran", "waiter got lock"}));
}

TEST(AsyncMutex, AwaitedFromManyWorkerThreads) {
  asio::thread_pool pool(4);
  auto mutex = AsyncMutex::create();
  int counter = 0;
  for (int i = 0; i < 200; ++i)
    asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
          auto held = co_await mutex->async_lock(asio::use_awaitable);
          int seen = counter;
          counter = seen + 1;
        },
        asio::detached);
  pool.join();
  EXPECT_EQ(counter, 200);
}

TEST(AsyncMutex, CompletionHandlerForm) {
  asio::io_context io;
  auto mutex = AsyncMutex::create();
  auto outside = mutex->lock();
  bool granted = false;
  mutex->async_lock([&](AsyncMutex::Guard held) { granted = held.owns_lock(); });
  io.poll();
  EXPECT_FALSE(granted);
  outside.unlock();
  // The handler has no executor of its own and runs on the system executor;
  // it holds the lock while it runs, so this returns only after it has.
  auto again = mutex->lock();
  EXPECT_TRUE(granted);
}

}  // namespace
}  // namespace korvane
