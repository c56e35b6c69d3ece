// A crash-reporting client for tests that keeps the error events it is handed:
// each event's message and its fields as rendered texts, in order.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/crash_reporter.h"
#include "base/logging/field.h"

namespace korvane::support {

class RecordingCrashReporter : public logging::CrashReporterSink {
 public:
  struct Report {
    std::string message;
    std::vector<std::pair<std::string, std::string>> tags;
  };
  void add_breadcrumb(const logging::CrashLogRecord&) override {}
  void capture_error_event(const logging::CrashLogRecord& record) override {
    Report report{std::string(record.message), {}};
    for (const auto& field : record.fields)
      report.tags.emplace_back(std::string(field.name), logging::render_value(field.value));
    std::lock_guard held(mutex_);
    reports_.push_back(std::move(report));
  }
  void capture_log_record(const logging::CrashLogRecord&) override {}
  void start_span(const logging::CrashSpan&) override {}
  void end_span(std::uint64_t) override {}
  std::vector<Report> reports() {
    std::lock_guard held(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

}  // namespace korvane::support
