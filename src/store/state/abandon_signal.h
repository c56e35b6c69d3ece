// AbandonSignal: fires once when whoever waits for a piece of work goes away
// (an MCP client whose stream ended), so the work's own waits (a task lock, a
// one-shot answer) can give up and release what they hold. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane {

class AbandonSignal {
 public:
  using Callback = std::move_only_function<void()>;

  static std::shared_ptr<AbandonSignal> create() { return std::make_shared<AbandonSignal>(); }

  // Runs `callback` once when the signal fires: at once on this thread when it
  // already has. The id withdraws a callback that has not run yet.
  std::uint64_t on_abandon(Callback callback) {
    std::unique_lock held(mutex_);
    if (fired_) {
      held.unlock();
      callback();
      return 0;
    }
    const std::uint64_t id = ++last_id_;
    callbacks_.emplace(id, std::move(callback));
    return id;
  }

  void withdraw(std::uint64_t id) {
    std::lock_guard held(mutex_);
    callbacks_.erase(id);
  }

  // Runs every registered callback, outside the lock; later calls do nothing.
  void fire() {
    std::map<std::uint64_t, Callback> due;
    {
      std::lock_guard held(mutex_);
      if (fired_) return;
      fired_ = true;
      due.swap(callbacks_);
    }
    for (auto& [id, callback] : due) callback();
  }

  bool fired() const {
    std::lock_guard held(mutex_);
    return fired_;
  }

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, Callback> callbacks_;
};

}  // namespace korvane
