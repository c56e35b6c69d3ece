// Crash reporting as start-up uses it: initialisation (which sets up logging),
// the start-up transaction and the bounded flush. The reporting client itself
// plugs in through logging::install_crash_reporter_client and is started with
// the guard's options.
#pragma once

#include <chrono>
#include <string>

#include "crash_reporting/client_options.h"

namespace korvane::crash_reporting {

// Held by the entry point for the life of the process.
class ErrorReportingGuard {
 public:
  explicit ErrorReportingGuard(ClientOptions options);

  // True when a crash-reporting client is installed.
  bool has_client() const;
  // Waits at most `limit` for pending reports to be sent.
  void flush(std::chrono::milliseconds limit) const;
  // The options the client is started with.
  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

// Builds the options with init_sentry, installs the configured client (none
// in this build), then runs the logging set-up once.
ErrorReportingGuard init_error_reporting();

// A performance transaction of the crash-reporting service; finished once.
class Transaction {
 public:
  Transaction(std::string name, std::string operation);
  void finish();
  const std::string& name() const { return name_; }
  const std::string& operation() const { return operation_; }
  bool finished() const { return finished_; }

 private:
  std::string name_;
  std::string operation_;
  bool finished_ = false;
};

}  // namespace korvane::crash_reporting
