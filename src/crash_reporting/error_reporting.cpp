// No crash-reporting client is configured yet: reports stay local, logging works.
#include "crash_reporting/error_reporting.h"

#include <utility>

#include "logging/init_logging.h"

namespace korvane::crash_reporting {

ErrorReportingGuard::ErrorReportingGuard(ClientOptions options) : options_(std::move(options)) {}

bool ErrorReportingGuard::has_client() const { return false; }

void ErrorReportingGuard::flush(std::chrono::milliseconds) const {}

ErrorReportingGuard init_error_reporting() {
  ErrorReportingGuard guard{init_sentry()};
  logging::init_logging();
  return guard;
}

Transaction::Transaction(std::string name, std::string operation)
    : name_(std::move(name)), operation_(std::move(operation)) {}

void Transaction::finish() { finished_ = true; }

}  // namespace korvane::crash_reporting
