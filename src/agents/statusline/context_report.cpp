// Session id rule, time stamp and compact text of a stored session report.
#include "agents/statusline/context_report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/codec/json_emit.h"

namespace korvane::statusline {

bool is_valid_session_id(std::string_view session_id) {
  if (session_id.empty() || session_id.size() > 128) return false;
  return std::all_of(session_id.begin(), session_id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::string> report_session_id(const nlohmann::json& report) {
  if (!report.is_object()) return std::nullopt;
  auto member = report.find("session_id");
  if (member == report.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::int64_t unix_seconds_at(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

std::int64_t clock_unix_seconds() { return unix_seconds_at(std::chrono::system_clock::now()); }

std::string stamped_report_text(nlohmann::json report, const std::string& session_id, std::int64_t unix_seconds) {
  report["session_id"] = session_id;
  report["timestamp"] = format_utc_seconds(unix_seconds);
  // nlohmann's object is a std::map, so keys come out in byte order at every depth.
  return to_compact_json(report);
}

}  // namespace korvane::statusline
