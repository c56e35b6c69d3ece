// An agent's blocker report for the crash-report service: the message and tags
// it carries, sent only while a crash-reporting client is installed, since the
// summary and details are agent text from the builder's repository.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::crash_reporting {

// "[agent blocker] {summary}", then "\n\n" and the trimmed details when they are not blank.
std::string agent_blocker_message(std::string_view summary, const std::optional<std::string>& details);

// One error-level report tagged source "agent", task_id, stage and phase
// (decimal). True when it was handed to an installed client; false when crash
// reporting is off and nothing left the machine.
bool report_blocker_to_crash_reporter(std::string_view task_id, std::string_view stage, std::uint32_t phase,
                                      std::string_view summary, const std::optional<std::string>& details);

}  // namespace korvane::crash_reporting
