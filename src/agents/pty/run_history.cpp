// The bounded ring of a run terminal's output.
#include "agents/pty/run_history.h"

#include <algorithm>

namespace korvane::pty {

RunHistory::RunHistory(std::size_t limit) : ring_(limit) {}

void RunHistory::append(std::string_view chunk) {
  std::lock_guard held(mutex_);
  const std::size_t capacity = ring_.size();
  if (capacity == 0) return;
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

}  // namespace korvane::pty
