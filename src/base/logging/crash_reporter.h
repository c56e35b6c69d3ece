// The bridge from the logging pipeline to the crash-reporting client.
//
// Events: TRACE and DEBUG are ignored; INFO and WARN become a breadcrumb and a
// structured log record; ERROR becomes an error event and a log record. All
// carry the fields of the enclosing spans. Spans become crash-reporter spans
// only when their target is empty or begins with "korvane" and their level is
// INFO or above.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/logging/pipeline.h"

namespace korvane::logging {

struct CrashLogRecord {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
  std::vector<Field> span_fields;  // of the enclosing spans, outermost first
};

struct CrashSpan {
  std::uint64_t id;
  std::uint64_t parent_id;  // the nearest enclosing crash-reporter span, 0 for none
  Level level;
  std::string_view target;
  std::string_view name;
  std::span<const OwnedField> fields;
};

// What the crash-reporting client offers the bridge. Called from any thread.
class CrashReporterSink {
 public:
  virtual ~CrashReporterSink() = default;
  virtual void add_breadcrumb(const CrashLogRecord& record) = 0;
  virtual void capture_error_event(const CrashLogRecord& record) = 0;
  virtual void capture_log_record(const CrashLogRecord& record) = 0;
  virtual void start_span(const CrashSpan& span) = 0;
  virtual void end_span(std::uint64_t id) = 0;
};

// The span rule on its own.
bool becomes_crash_span(Level level, std::string_view target);

class CrashReporterBridge : public LogLayer {
 public:
  explicit CrashReporterBridge(std::shared_ptr<CrashReporterSink> sink);

  void on_event(const EventRecord& event) override;
  void on_span_enter(const SpanRecord& span, SpanStack parents) override;
  void on_span_exit(const SpanRecord& span) override;

 private:
  std::shared_ptr<CrashReporterSink> sink_;
};

// Makes `client` the process's crash-reporting client; null removes it.
void install_crash_reporter_client(std::shared_ptr<CrashReporterSink> client);

// The installed client; null while none is (crash reporting is off).
std::shared_ptr<CrashReporterSink> installed_crash_reporter_client();

// A sink that forwards to the installed client and records nothing while none
// is installed: what the process pipeline's bridge writes to.
std::shared_ptr<CrashReporterSink> process_crash_reporter();

}  // namespace korvane::logging
