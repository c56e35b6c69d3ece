// Level mapping and span rule of the crash-reporter bridge, and the process's
// forwarding sink.
#include "base/logging/crash_reporter.h"

#include <mutex>

namespace korvane::logging {

namespace {

// Carries logging events and spans to a crash-reporting client that can be installed, replaced or
// removed while the process runs. CrashReporterBridge filters by level and target, builds the
// records and calls its sink; for the process that sink is the single ForwardingSink, which looks
// up the current client on each call and drops the call when there is none.
class ForwardingSink : public CrashReporterSink {
 public:
  void install(std::shared_ptr<CrashReporterSink> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
  }

  void add_breadcrumb(const CrashLogRecord& record) override {
    if (auto c = client()) c->add_breadcrumb(record);
  }
  void capture_error_event(const CrashLogRecord& record) override {
    if (auto c = client()) c->capture_error_event(record);
  }
  void capture_log_record(const CrashLogRecord& record) override {
    if (auto c = client()) c->capture_log_record(record);
  }
  void start_span(const CrashSpan& span) override {
    if (auto c = client()) c->start_span(span);
  }
  void end_span(std::uint64_t id) override {
    if (auto c = client()) c->end_span(id);
  }

  // Returns a copy taken under the lock, so the client is called with the mutex released and stays
  // alive for that call even if install replaces it meanwhile.
  std::shared_ptr<CrashReporterSink> client() {
    std::lock_guard lock(mutex_);
    return client_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<CrashReporterSink> client_;
};

std::shared_ptr<ForwardingSink> forwarding_sink() {
  // One instance for the process, so a bridge built before any client is installed still reaches
  // one installed later.
  static auto sink = std::make_shared<ForwardingSink>();
  return sink;
}

}  // namespace

bool becomes_crash_span(Level level, std::string_view target) {
  return (target.empty() || target.starts_with("korvane")) && passes(level, LevelFilter::Info);
}

CrashReporterBridge::CrashReporterBridge(std::shared_ptr<CrashReporterSink> sink) : sink_(std::move(sink)) {}

void CrashReporterBridge::on_event(const EventRecord& event) {
  if (!sink_ || !passes(event.level, LevelFilter::Info)) return;
  // The record borrows the event's text and fields, so a sink that keeps it past the call must
  // copy them.
  CrashLogRecord record{event.level, event.target, event.message, event.fields, {}};
  for (const SpanRecord* span : event.spans) {
    for (const OwnedField& field : span->fields) record.span_fields.push_back(field.view());
  }
  if (event.level == Level::Error) {
    sink_->capture_error_event(record);
  } else {
    sink_->add_breadcrumb(record);
  }
  sink_->capture_log_record(record);
}

void CrashReporterBridge::on_span_enter(const SpanRecord& span, SpanStack parents) {
  if (!sink_ || !becomes_crash_span(span.level, span.target)) return;
  std::uint64_t parent_id = 0;
  // Searches from the innermost parent outward and skips spans that were not reported: under INFO
  // span 1 and DEBUG span 2, a new INFO span gets parent 1.
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    if (becomes_crash_span((*it)->level, (*it)->target)) {
      parent_id = (*it)->id;
      break;
    }
  }
  sink_->start_span(CrashSpan{span.id, parent_id, span.level, span.target, span.name, span.fields});
}

void CrashReporterBridge::on_span_exit(const SpanRecord& span) {
  // The same test as on entry, so an end is sent only for a span whose start was.
  if (!sink_ || !becomes_crash_span(span.level, span.target)) return;
  sink_->end_span(span.id);
}

void install_crash_reporter_client(std::shared_ptr<CrashReporterSink> client) {
  forwarding_sink()->install(std::move(client));
}

std::shared_ptr<CrashReporterSink> installed_crash_reporter_client() { return forwarding_sink()->client(); }

std::shared_ptr<CrashReporterSink> process_crash_reporter() { return forwarding_sink(); }

}  // namespace korvane::logging
