// One write tool call counted in the state's write_calls_in_flight for as
// long as this lives or until released, whichever comes first.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace korvane::mcp {

class WriteCallCount {
 public:
  WriteCallCount() = default;
  explicit WriteCallCount(std::atomic<std::uint32_t>& counter) : counter_(&counter) { counter.fetch_add(1); }
  WriteCallCount(WriteCallCount&& other) noexcept : counter_(std::exchange(other.counter_, nullptr)) {}
  WriteCallCount& operator=(WriteCallCount&& other) noexcept {
    if (this != &other) {
      release();
      counter_ = std::exchange(other.counter_, nullptr);
    }
    return *this;
  }
  ~WriteCallCount() { release(); }

  void release() {
    if (auto* counter = std::exchange(counter_, nullptr)) counter->fetch_sub(1);
  }

 private:
  std::atomic<std::uint32_t>* counter_ = nullptr;
};

}  // namespace korvane::mcp
