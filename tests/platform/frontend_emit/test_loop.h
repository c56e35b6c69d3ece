// A real in-process event loop behind the application handle: one thread runs
// queued tasks in order; once closed it refuses new tasks. Deliveries to the
// "windows" are recorded, with the shell's event-name rule.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace korvane {

class TestLoop : public platform::AppHandle {
 public:
  struct Delivery {
    std::string event;
    std::string payload_json;
  };

  TestLoop() : thread_([this] { run(); }) {}

  ~TestLoop() override {
    close();
    // The last handle may be dropped by a task on the loop itself.
    if (thread_.joinable()) thread_.detach();
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

  Result<void> run_on_main_thread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("the event loop has ended");
    queue_.push_back(std::move(task));
    wake_.notify_one();
    return {};
  }

  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override {
    if (!platform::is_valid_event_name(event)) return fail("invalid event name: " + event);
    std::lock_guard lock(mutex_);
    deliveries_.push_back({event, payload_json});
    return {};
  }

  std::vector<Delivery> deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }

  // Runs `body` on the loop thread and waits for it.
  void run_and_wait(std::function<void()> body) {
    std::promise<void> done;
    auto posted = run_on_main_thread([&] {
      body();
      done.set_value();
    });
    if (posted) done.get_future().wait();
  }

  // Waits until every task queued so far has run.
  void wait_idle() {
    run_and_wait([] {});
  }

  // Ends the loop after the running task; queued tasks are dropped unrun.
  // Callable on the loop itself; from elsewhere it also waits for the thread.
  void close() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(queue_);
      wake_.notify_one();
    }
    dropped.clear();
    if (!is_main_thread() && thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (closed_) return;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds is released on the loop, as in the shell
      lock.lock();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<Delivery> deliveries_;
  bool closed_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace korvane
