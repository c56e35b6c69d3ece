// The session report a status-line run stores: its id rule, its time stamp and its text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::statusline {

// 1 to 128 ASCII letters, digits, underscores or hyphens; the id names a file,
// so nothing that could leave the context folder passes.
bool is_valid_session_id(std::string_view session_id);

// The "session_id" member of a report, when the report is an object and the
// member is a string.
std::optional<std::string> report_session_id(const nlohmann::json& report);

// Whole seconds since 1970-01-01T00:00:00Z, the fraction dropped; a time
// before that instant counts as 0.
std::int64_t unix_seconds_at(std::chrono::system_clock::time_point time);

// unix_seconds_at of the system clock now.
std::int64_t clock_unix_seconds();

// The report's stored text: the object with "session_id" and "timestamp"
// (whole-second UTC of the given seconds) set, compact, keys sorted at every depth.
std::string stamped_report_text(nlohmann::json report, const std::string& session_id, std::int64_t unix_seconds);

}  // namespace korvane::statusline
