// The crash-report client: the scope (user, breadcrumbs, the bound
// transaction), event capture with sampling, stack traces and the before-send
// hook, structured log batches, performance transactions, and the transport
// that sends it all as envelopes. It is also the logging bridge's sink.
//
// Every call may come from any thread; no call waits for the network but
// flush and close, which wait at most the time they are given.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/crash_reporting/client_options.h"
#include "services/crash_reporting/crash_event.h"
#include "services/crash_reporting/event_payload.h"
#include "base/logging/crash_reporter.h"

namespace korvane::crash_reporting {

class Transport;
struct Dsn;

// The client's name and version in envelopes, the auth header and the user agent.
inline constexpr std::string_view kCrashClientName = "korvane-desktop";
inline constexpr std::string_view kCrashClientVersion = "1.3.0";

// Structured log items go in batches of at most this many (or what came in
// the last idle period of the transport).
inline constexpr std::size_t kLogBatchSize = 100;

struct FinishedSpan {
  std::string span_id;
  std::string parent_span_id;
  std::string operation;
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point end;
  nlohmann::json data = nlohmann::json::object();
};

// One performance transaction; its spans are guarded by the client's lock.
struct TransactionRecord {
  std::string name;
  std::string operation;
  std::string trace_id;  // 32 hexadecimal digits
  std::string span_id;   // 16 hexadecimal digits
  std::chrono::system_clock::time_point start;
  bool sampled = false;
  std::vector<FinishedSpan> spans;
};

class CrashReportClient final : public logging::CrashReporterSink {
 public:
  // None when the options' DSN does not parse: crash reporting is off. With
  // default integrations and a crash folder, the crash handlers are
  // installed when the options ask for it.
  static std::shared_ptr<CrashReportClient> start(ClientOptions options);

  CrashReportClient(ClientOptions options, const Dsn& dsn);
  // Closes without waiting.
  ~CrashReportClient() override;
  CrashReportClient(const CrashReportClient&) = delete;
  CrashReportClient& operator=(const CrashReportClient&) = delete;

  const ClientOptions& options() const { return options_; }

  // The user every later event carries; none removes it.
  void set_user(std::optional<CrashUser> user);
  // Keeps at most max_breadcrumbs, dropping the oldest.
  void add_breadcrumb(Breadcrumb crumb);

  // Completes the event from the scope (user, breadcrumbs, trace), applies
  // the sample rate, takes the current stack when nothing in the event has
  // one, and queues it; the before-send hook runs on the transport thread.
  // The event id, or none when it was dropped.
  std::optional<std::string> capture_event(CrashEvent event);
  std::optional<std::string> capture_message(std::string message, EventLevel level);

  // Sends the crash records an earlier run left in the crash folder as fatal
  // events and removes them. How many were queued.
  std::size_t send_pending_crashes();

  // Sampled at the start with traces_sample_rate, unless `marked_sampled`.
  std::shared_ptr<TransactionRecord> start_transaction(std::string name, std::string operation,
                                                       bool marked_sampled = false);
  // Makes it the scope's span: events carry its trace, spans nest under it.
  void bind_transaction(const std::shared_ptr<TransactionRecord>& transaction);
  // Unbinds it and, when sampled, sends it with its finished spans.
  void finish_transaction(const std::shared_ptr<TransactionRecord>& transaction);

  // Sends the pending log items and waits at most `limit` for everything
  // queued to be sent; true when all was.
  bool flush(std::chrono::milliseconds limit);
  // Flushes for at most `limit`, then stops; later captures are dropped.
  void close(std::chrono::milliseconds limit);

  // The logging bridge's calls.
  void add_breadcrumb(const logging::CrashLogRecord& record) override;
  void capture_error_event(const logging::CrashLogRecord& record) override;
  void capture_log_record(const logging::CrashLogRecord& record) override;
  void start_span(const logging::CrashSpan& span) override;
  void end_span(std::uint64_t id) override;

  struct LogBatch;

 private:
  struct OpenSpan {
    std::shared_ptr<TransactionRecord> transaction;
    FinishedSpan span;
  };

  std::optional<std::string> queue_event(CrashEvent event, bool from_this_process);
  void send_log_batch();
  std::string current_trace_id();

  ClientOptions options_;
  PayloadOrigin origin_;
  nlohmann::json os_context_;
  nlohmann::json device_context_;
  // The trace of log items while no transaction is bound.
  std::string propagation_trace_id_;
  std::shared_ptr<LogBatch> logs_;
  std::unique_ptr<Transport> transport_;

  std::mutex mutex_;
  bool closed_ = false;
  std::optional<CrashUser> user_;
  std::deque<Breadcrumb> breadcrumbs_;
  std::shared_ptr<TransactionRecord> bound_;
  std::map<std::uint64_t, OpenSpan> open_spans_;
};

// The process's running client; null while crash reporting is off.
std::shared_ptr<CrashReportClient> current_crash_report_client();
void set_current_crash_report_client(std::shared_ptr<CrashReportClient> client);

}  // namespace korvane::crash_reporting
