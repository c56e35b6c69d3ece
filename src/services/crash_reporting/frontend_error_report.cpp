// A front-end error as one crash-reporter error event.
#include "services/crash_reporting/frontend_error_report.h"

#include <span>
#include <string>
#include <vector>

#include "base/logging/crash_reporter.h"

namespace korvane::crash_reporting {

bool report_frontend_error(std::string_view error_type, std::string_view message,
                           const std::optional<std::string>& stack, const std::optional<std::string>& component_stack) {
  auto client = logging::installed_crash_reporter_client();
  if (!client) return false;
  // On the scope first, so the event carries it too.
  const std::string crumb = std::string(error_type) + ": " + std::string(message);
  const logging::Field category("category", "frontend.error");
  client->add_breadcrumb(
      logging::CrashLogRecord{logging::Level::Info, "korvane::frontend_error", crumb, std::span(&category, 1), {}});
  // The exception's type and value first, then the extra data that was given.
  std::vector<logging::Field> fields{logging::Field("exception.type", error_type),
                                     logging::Field("exception.value", message)};
  if (stack) fields.emplace_back("stack", std::string_view(*stack));
  if (component_stack) fields.emplace_back("component_stack", std::string_view(*component_stack));
  client->capture_error_event(
      logging::CrashLogRecord{logging::Level::Error, "korvane::frontend_error", message, fields, {}});
  return true;
}

}  // namespace korvane::crash_reporting
