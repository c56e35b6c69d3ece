// The end of a whole request, and how long each of its steps may still take.
#pragma once

#include <algorithm>
#include <chrono>

namespace korvane::https_client {

class RequestDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestDeadline(Clock::duration total) : end_(Clock::now() + total) {}

  bool passed() const { return Clock::now() >= end_; }

  // What is left of the whole; at least a millisecond, so that a timer set from
  // it fires rather than meaning "no limit".
  Clock::duration remaining() const {
    return std::max<Clock::duration>(end_ - Clock::now(), std::chrono::milliseconds(1));
  }

  // A step's own limit or what is left of the whole, whichever is less.
  Clock::duration next(Clock::duration step) const { return std::min(step, remaining()); }

 private:
  Clock::time_point end_;
};

}  // namespace korvane::https_client
