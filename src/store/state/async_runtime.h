// AsyncRuntime: the asynchronous runtime of a server: one io_context run by a few
// worker threads for everything that only waits (sockets, timers, locks,
// channels), and a pool of threads for blocking work (files, git, child
// processes), so a slow job never stalls a socket.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
class thread_pool;
}  // namespace boost::asio

namespace korvane {

class AsyncRuntime {
 public:
  struct Threads {
    std::size_t workers = 2;
    std::size_t blocking = 16;
  };

  // Starts the threads at once; the io_context runs until stop().
  explicit AsyncRuntime(Threads threads);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops and joins (see stop()).
  ~AsyncRuntime();

  boost::asio::io_context& io() { return *io_; }
  boost::asio::thread_pool& blocking_pool() { return *blocking_; }

  // Ends the io_context's run and waits for both sets of threads; queued
  // blocking jobs still run to their end. Never called (nor the runtime
  // destroyed) on one of its own threads, which would wait for itself.
  void stop();

 private:
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<boost::asio::thread_pool> blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

}  // namespace korvane
