// The test transport's event fan-out: every event the back end emits, as one
// bridge item, to each connected page's stream, in emit order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace korvane::test_bridge {

class EventStream {
 public:
  // The next item; none when `wait` passed first or the stream was closed.
  std::optional<std::string> next(std::chrono::milliseconds wait);
  bool closed() const;

 private:
  friend class EventHub;
  void push(const std::string& item);
  void close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> items_;
  bool closed_ = false;
};

class EventHub {
 public:
  std::shared_ptr<EventStream> subscribe();
  void unsubscribe(const std::shared_ptr<EventStream>& stream);
  void publish(const std::string& item);
  // Ends every stream, and any opened later.
  void close_all();

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<EventStream>> streams_;
  bool closed_ = false;
};

}  // namespace korvane::test_bridge
