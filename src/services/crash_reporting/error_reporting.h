// Crash reporting as start-up uses it: initialisation (which sets up logging
// and the reports' user), the guard that flushes at the end, and performance
// transactions.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "services/crash_reporting/client_options.h"

namespace korvane::crash_reporting {

class CrashReportClient;
struct TransactionRecord;

// Held by the entry point for the life of the process. Dropping it flushes
// pending reports (waiting at most the options' shutdown timeout), stops the
// client and uninstalls it.
class ErrorReportingGuard {
 public:
  explicit ErrorReportingGuard(ClientOptions options, std::shared_ptr<CrashReportClient> client = nullptr);
  ~ErrorReportingGuard();
  ErrorReportingGuard(ErrorReportingGuard&& other) noexcept;
  ErrorReportingGuard& operator=(ErrorReportingGuard&& other) noexcept;
  ErrorReportingGuard(const ErrorReportingGuard&) = delete;
  ErrorReportingGuard& operator=(const ErrorReportingGuard&) = delete;

  // True when a crash-reporting client runs (its DSN parsed).
  bool has_client() const;
  // Waits at most `limit` for pending reports to be sent.
  void flush(std::chrono::milliseconds limit) const;
  // The options the client was started with.
  const ClientOptions& options() const { return options_; }

 private:
  void release();

  ClientOptions options_;
  std::shared_ptr<CrashReportClient> client_;
};

// Starts the client with init_sentry's options (the build's DSN; none in a
// development build, and then nothing is ever sent), runs the logging set-up
// once, sets the cached builder identity (else the anonymous machine id) as
// the reports' user and sends what an earlier run's crash left behind.
ErrorReportingGuard init_error_reporting();

// The same with given options: a client that does not start (an unparsable
// DSN) leaves crash reporting off. The crash folder, when the options name
// none, is the private "crash-reports" folder of the per-user folder.
ErrorReportingGuard init_error_reporting(ClientOptions options);

// A performance transaction of the crash-reporting service; finished once.
// Sampled with the client's traces_sample_rate unless marked as sampled (the
// start-up's); nothing is recorded while no client runs.
class Transaction {
 public:
  Transaction(std::string name, std::string operation, bool marked_sampled = false);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Makes it the current span of the reporting scope: events carry its trace
  // and the logging bridge's spans become its child spans until it finishes.
  void bind_to_scope();
  void finish();
  const std::string& name() const { return name_; }
  const std::string& operation() const { return operation_; }
  bool finished() const { return finished_; }

 private:
  std::string name_;
  std::string operation_;
  bool finished_ = false;
  std::weak_ptr<CrashReportClient> client_;
  std::shared_ptr<TransactionRecord> record_;
};

}  // namespace korvane::crash_reporting
