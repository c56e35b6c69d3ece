// Worker threads around one io_context, kept running by a work guard until stop().
#include "store/state/async_runtime.h"

#include "base/asio.h"

#include <boost/asio/executor_work_guard.hpp>

namespace korvane {

AsyncRuntime::AsyncRuntime(Threads threads)
    : io_(std::make_unique<boost::asio::io_context>(static_cast<int>(threads.workers))),
      blocking_(std::make_unique<boost::asio::thread_pool>(threads.blocking)) {
  for (std::size_t i = 0; i < threads.workers; ++i) {
    workers_.emplace_back([io = io_.get()] {
      auto keep_running = boost::asio::make_work_guard(*io);
      io->run();
    });
  }
}

AsyncRuntime::~AsyncRuntime() { stop(); }

void AsyncRuntime::stop() {
  if (stopped_) return;
  stopped_ = true;
  io_->stop();
  for (auto& worker : workers_) worker.join();
  blocking_->join();
}

}  // namespace korvane
