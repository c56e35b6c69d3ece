// The bounded ring of a terminal's output, grown as the output comes.
#include "agents/pty/run_history.h"

#include <algorithm>

namespace korvane::pty {
namespace {

// The first room taken: a screen or two of an agent's start.
constexpr std::size_t kFirstRoom = 4096;

}  // namespace

RunHistory::RunHistory(std::size_t limit) : limit_(limit) {}

void RunHistory::append(std::string_view chunk) {
  std::lock_guard held(mutex_);
  if (limit_ == 0 || chunk.empty()) return;
  if (ring_.size() < limit_) {
    // Still in order from the first byte, and the chunk fits below the limit.
    if (size_ + chunk.size() <= limit_) {
      const std::size_t needed = size_ + chunk.size();
      if (needed > ring_.capacity())
        ring_.reserve(std::min(limit_, std::max({needed, ring_.capacity() * 2, kFirstRoom})));
      ring_.insert(ring_.end(), chunk.begin(), chunk.end());
      size_ = ring_.size();
      return;
    }
    // The limit is reached: the whole ring from now on, its bytes where they lie.
    ring_.reserve(limit_);
    ring_.resize(limit_);
  }
  const std::size_t capacity = ring_.size();
  // Of a chunk larger than the whole ring only its tail can stay.
  if (chunk.size() >= capacity) {
    std::copy(chunk.end() - static_cast<std::ptrdiff_t>(capacity), chunk.end(), ring_.begin());
    start_ = 0;
    size_ = capacity;
    return;
  }
  std::size_t end = (start_ + size_) % capacity;
  const std::size_t first = std::min(chunk.size(), capacity - end);
  std::copy_n(chunk.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(end));
  std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(first), chunk.end(), ring_.begin());
  const std::size_t total = size_ + chunk.size();
  if (total > capacity) {
    start_ = (start_ + total - capacity) % capacity;
    size_ = capacity;
  } else {
    size_ = total;
  }
}

std::string RunHistory::contents() const {
  std::lock_guard held(mutex_);
  std::string out;
  out.reserve(size_);
  const std::size_t first = std::min(size_, ring_.size() - start_);
  out.append(ring_.data() + start_, first);
  out.append(ring_.data(), size_ - first);
  return out;
}

std::size_t RunHistory::room() const {
  std::lock_guard held(mutex_);
  return ring_.capacity();
}

}  // namespace korvane::pty
