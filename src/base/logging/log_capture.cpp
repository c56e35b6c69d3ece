// Recording events in memory.
#include "base/logging/log_capture.h"

namespace korvane::logging {

// Copies each event into owned strings, since the record only borrows its texts, and keeps the
// copies in a list that one mutex guards. Looking up a field returns the first match when a name
// occurs twice.
std::optional<std::string> CapturedEvent::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

void LogCapture::on_event(const EventRecord& event) {
  CapturedEvent captured{event.level, std::string(event.target), std::string(event.message), {}, {}, {}};
  for (const Field& field : event.fields) {
    captured.fields.emplace_back(std::string(field.name), render_value(field.value));
  }
  for (const SpanRecord* span : event.spans) {
    captured.span_names.push_back(span->name);
    for (const OwnedField& field : span->fields) {
      captured.span_fields.emplace_back(field.name, render_value(field.view().value));
    }
  }
  // Rendering is finished by now, so threads logging at once hold the lock only for the append.
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(captured));
}

std::vector<CapturedEvent> LogCapture::events() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so the caller can read it while other threads go on logging.
  return events_;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::pair<std::shared_ptr<Pipeline>, std::shared_ptr<LogCapture>> LogCapture::pipeline(Filter filter) {
  auto capture = std::make_shared<LogCapture>();
  auto pipeline = std::make_shared<Pipeline>(std::move(filter), std::vector<std::shared_ptr<LogLayer>>{capture});
  return {std::move(pipeline), std::move(capture)};
}

}  // namespace korvane::logging
