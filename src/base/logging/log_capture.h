// A layer that keeps every event it sees, for tests that check what was logged.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/pipeline.h"

namespace korvane::logging {

struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;       // rendered values
  std::vector<std::pair<std::string, std::string>> span_fields;  // outermost span first
  std::vector<std::string> span_names;                           // outermost first

  // The rendered value of the event's own field `name`.
  std::optional<std::string> field(std::string_view name) const;
};

class LogCapture : public LogLayer {
 public:
  void on_event(const EventRecord& event) override;

  std::vector<CapturedEvent> events() const;
  void clear();

  // A pipeline that passes everything to this capture alone.
  static std::pair<std::shared_ptr<Pipeline>, std::shared_ptr<LogCapture>> pipeline(
      Filter filter = Filter::everything());

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

}  // namespace korvane::logging
