// An agent's blocker report, handed to the installed crash-reporting client.
#include "services/crash_reporting/agent_blocker_report.h"

#include <array>

#include "base/utf8.h"
#include "base/logging/crash_reporter.h"

namespace korvane::crash_reporting {

// The summary goes in as given, while the details are first cleaned of invalid UTF-8 and then
// trimmed. With summary "no disk" and details " quota hit " the result is "[agent blocker] no
// disk", a blank line, then "quota hit".
std::string agent_blocker_message(std::string_view summary, const std::optional<std::string>& details) {
  std::string message = "[agent blocker] ";
  message += summary;
  if (details) {
    const std::string trimmed = std::string(trim_white_space(sanitize_utf8(*details)));
    if (!trimmed.empty()) message += "\n\n" + trimmed;
  }
  return message;
}

bool report_blocker_to_crash_reporter(std::string_view task_id, std::string_view stage, std::uint32_t phase,
                                      std::string_view summary, const std::optional<std::string>& details) {
  auto client = logging::installed_crash_reporter_client();
  if (!client) return false;
  const std::string message = agent_blocker_message(summary, details);
  // The digits stay in a named local because the phase tag is built from a view of them, which
  // must remain valid until capture_error_event returns.
  const std::string phase_text = std::to_string(phase);
  // The tags travel as the record's fields, in the report's order.
  const std::array<logging::Field, 4> tags{logging::Field("source", "agent"), logging::Field("task_id", task_id),
                                           logging::Field("stage", stage),
                                           logging::Field("phase", std::string_view(phase_text))};
  // This call reports no result, so the true below means handed over, not delivered.
  client->capture_error_event(
      logging::CrashLogRecord{logging::Level::Error, "korvane::agent_blocker", message, tags, {}});
  return true;
}

}  // namespace korvane::crash_reporting
