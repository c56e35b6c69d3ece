// The list of live work, and the wait for it to drain at a stop.
#include "mcp/server/server_core.h"

#include <vector>

namespace korvane::mcp {

// Keeps a callback for each piece of live work, so that a stop can end them all and wait for the
// list to empty. Callbacks run with mutex_ released, since one may lead back to remove, which
// locks it. Once ending_ is set, a new entry's callback runs at once.
LiveWork::Entry LiveWork::add(std::function<void()> end) {
  std::unique_lock held(mutex_);
  const std::uint64_t id = ++last_id_;
  auto& stored = entries_.emplace(id, std::move(end)).first->second;
  if (ending_ && stored) {
    auto now = stored;
    held.unlock();
    now();
  }
  return Entry(*this, id);
}

void LiveWork::remove(std::uint64_t id) {
  std::lock_guard held(mutex_);
  entries_.erase(id);
  if (entries_.empty()) emptied_.notify_all();
}

void LiveWork::end_all() {
  std::vector<std::function<void()>> ends;
  {
    std::lock_guard held(mutex_);
    ending_ = true;
    // Copied, not moved: the entries stay until remove, which is what wait_until_none waits for.
    for (const auto& [id, end] : entries_) ends.push_back(end);
  }
  for (auto& end : ends) {
    if (end) end();
  }
}

bool LiveWork::end_oldest() {
  std::function<void()> end;
  {
    std::lock_guard held(mutex_);
    if (entries_.empty()) return false;
    // Ids only grow, so the lowest one is the oldest entry.
    end = std::move(entries_.begin()->second);
    entries_.erase(entries_.begin());
    if (entries_.empty()) emptied_.notify_all();
  }
  if (end) end();
  return true;
}

bool LiveWork::wait_until_none(std::chrono::milliseconds limit) {
  std::unique_lock held(mutex_);
  return emptied_.wait_for(held, limit, [this] { return entries_.empty(); });
}

std::size_t LiveWork::size() {
  std::lock_guard held(mutex_);
  return entries_.size();
}

}  // namespace korvane::mcp
