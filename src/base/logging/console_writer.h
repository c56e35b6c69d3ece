// The console layer: one line per event (time, level, spans, target, message,
// fields) through an spdlog sink, standard error in the program.
#pragma once

#include <memory>
#include <string>

#include "base/logging/pipeline.h"

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace korvane::logging {

// Colours stay on unless NO_COLOR holds non-empty valid text (`value` is its
// value, null when unset).
bool colours_from_no_color(const char* value);

// "2026-01-02T03:04:05.678901Z  INFO outer{a=1}:inner: target: message k=v".
// Control characters of the message and the fields are escaped, so a line
// stays one line and outside text cannot drive the terminal.
std::string format_console_line(const EventRecord& event, bool colours);

class ConsoleWriter : public LogLayer {
 public:
  ConsoleWriter(std::shared_ptr<spdlog::sinks::sink> sink, bool colours);
  ~ConsoleWriter() override;

  // Standard error.
  static std::shared_ptr<ConsoleWriter> to_stderr(bool colours);

  void on_event(const EventRecord& event) override;

 private:
  std::unique_ptr<spdlog::logger> logger_;
  bool colours_;
};

}  // namespace korvane::logging
