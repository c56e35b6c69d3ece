// Streams of bridge items, one per connected page.
#include "test_bridge/event_hub.h"

namespace korvane::test_bridge {

// Fans each published item out to one queue per stream: subscribe adds a stream, publish pushes
// onto those present, and a reader waits in next. The hub's lock is taken before a stream's, and
// next takes the stream's alone, so a waiting reader does not hold up publish.
std::optional<std::string> EventStream::next(std::chrono::milliseconds wait) {
  std::unique_lock held(mutex_);
  ready_.wait_for(held, wait, [&] { return closed_ || !items_.empty(); });
  // Closing wins over queued items: what is still in the deque is not handed out.
  if (closed_ || items_.empty()) return std::nullopt;
  std::string item = std::move(items_.front());
  items_.pop_front();
  return item;
}

bool EventStream::closed() const {
  std::lock_guard held(mutex_);
  return closed_;
}

void EventStream::push(const std::string& item) {
  std::lock_guard held(mutex_);
  items_.push_back(item);
  ready_.notify_one();
}

void EventStream::close() {
  std::lock_guard held(mutex_);
  closed_ = true;
  ready_.notify_all();
}

std::shared_ptr<EventStream> EventHub::subscribe() {
  auto stream = std::make_shared<EventStream>();
  std::lock_guard held(mutex_);
  // A late subscriber gets a closed stream, so its next returns at once.
  if (closed_)
    stream->close();
  else
    streams_.insert(stream);
  return stream;
}

void EventHub::unsubscribe(const std::shared_ptr<EventStream>& stream) {
  std::lock_guard held(mutex_);
  streams_.erase(stream);
}

void EventHub::publish(const std::string& item) {
  std::lock_guard held(mutex_);
  for (const auto& stream : streams_) stream->push(item);
}

void EventHub::close_all() {
  std::lock_guard held(mutex_);
  closed_ = true;
  for (const auto& stream : streams_) stream->close();
  streams_.clear();
}

}  // namespace korvane::test_bridge
