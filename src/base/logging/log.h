// Log events and spans: the calls the rest of the program makes.
//
//   logging::log_warn(kTarget, "[emit] emit failed", {{"event", name}, {"error", err}});
//   logging::Span span(logging::Level::Info, "korvane_lib", "app.startup", {{"path", p}});
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/logging/field.h"
#include "base/logging/level.h"
#include "base/logging/pipeline.h"

namespace korvane::logging {

// True when an event of this level and target would reach the pipeline, for
// callers whose fields are costly to build.
bool log_enabled(Level level, std::string_view target);

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void log_trace(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::Trace, target, message, fields);
}
inline void log_debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::Debug, target, message, fields);
}
inline void log_info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::Info, target, message, fields);
}
inline void log_warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::Warn, target, message, fields);
}
inline void log_error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::Error, target, message, fields);
}

// A span, entered on this thread for the guard's lifetime: events logged on
// this thread meanwhile carry its name and fields. A span the filter drops
// does nothing. Destroy spans on the thread that made them, innermost first.
class Span {
 public:
  Span(Level level, std::string_view target, std::string_view name, std::initializer_list<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  // False when the filter dropped the span (or nothing is installed).
  bool is_recorded() const { return record_.pipeline != nullptr; }

 private:
  SpanRecord record_;
};

}  // namespace korvane::logging
