// report_review_failure on the installed crash-reporting client.
#include "reviews/store/review_failure_report.h"

#include <array>

#include "base/logging/crash_reporter.h"

namespace korvane::reviews {

// Wraps the key and short text in one error event. Without a client it returns false before
// building anything; true means the event was handed over, not that it was delivered.
bool report_review_failure(std::string_view key, std::string_view short_text) {
  auto client = logging::installed_crash_reporter_client();
  if (!client) return false;
  const std::array<logging::Field, 1> fields{logging::Field("key", key)};
  client->capture_error_event(
      logging::CrashLogRecord{logging::Level::Error, "korvane::reviews", short_text, fields, {}});
  return true;
}

}  // namespace korvane::reviews
